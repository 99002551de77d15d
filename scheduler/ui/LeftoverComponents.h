#pragma once
// Ending component processes an earlier scheduler left behind: the breakdown server,
// the report viewer and Ostwind, each found as the owner of its bus name.
#include <QDBusConnection>

namespace qm {

// Sends SIGTERM to the owner of each component name when it runs as this user, unless
// the product's main program (org.quillmark.VornMain) has an owner. Returns how many
// processes were told to end.
int EndLeftoverComponents(QDBusConnection bus);

} // namespace qm
