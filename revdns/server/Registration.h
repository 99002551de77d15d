#pragma once
// Ostwind's registration with the session bus: the activation file of its well-known
// name, which starts the program with the automation switch, and the description of
// its interfaces, both under $XDG_DATA_HOME/dbus-1.
#include <QDBusConnection>

#include <filesystem>
#include <string>

namespace qm {

// $XDG_DATA_HOME/dbus-1/services/org.quillmark.Ostwind.service
std::filesystem::path ServiceFilePath();
// $XDG_DATA_HOME/dbus-1/interfaces/org.quillmark.Ostwind.xml
std::filesystem::path InterfaceFilePath();

// The activation file's text for the program at this path. Throws
// std::invalid_argument for a path that is not absolute or holds a control character,
// which no Exec line can carry.
std::string ServiceFileText(const std::filesystem::path& program);
// The interface description: the factory's and the objects' interfaces.
std::string InterfaceFileText();

// Writes both files, each atomically; true when either changed. Throws
// platform::FileError (or std::invalid_argument, as above).
bool RegisterServer(const std::filesystem::path& program);
// Removes both files; true when either existed. Throws platform::FileError.
bool UnregisterServer();

// Asks the bus to read its configuration and activation files again. False when there
// is no bus or it refused.
bool ReloadBusConfig(QDBusConnection bus);

} // namespace qm
