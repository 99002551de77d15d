/*
 * Installs and removes the two files by which the session bus knows the program. RegisterServer
 * builds both texts and writes only what differs, and UnregisterServer deletes the same two paths.
 * Neither tells the bus: ReloadBusConfig is a separate step for the caller, to be taken after the
 * files have changed.
 */
#include "revdns/server/Registration.h"

#include "platform/FileUtil.h"
#include "platform/XdgDirs.h"
#include "revdns/protocol/BusNames.h"

#include <QDBusMessage>

#include <stdexcept>
#include <system_error>

namespace qm {

namespace {

std::filesystem::path BusDataFolder() {
    return platform::XdgDataHome() / "dbus-1";
}

// The program path as one argument of an Exec line: in double quotes, with '"' and '\'
// escaped for the bus's argument splitting, and every '\' of that doubled again for
// the key file it is written in.
std::string QuotedExecArgument(const std::string& path) {
    // For example, /opt/a"b is written as "/opt/a\\"b". Reading the key file turns the two
    // backslashes into one, and the argument splitting then turns \" into the plain quote. A
    // single backslash in the path is written as four.
    std::string quoted = "\"";
    for (const char c : path) {
        // The cast matters where char is signed: the bytes of non-ASCII UTF-8 characters would be
        // negative and be refused as control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            throw std::invalid_argument("The program path holds a control character: " + path);
        if (c == '"')
            quoted += R"(\\")";
        else if (c == '\\')
            quoted += R"(\\\\)";
        else
            quoted += c;
    }
    return quoted + "\"";
}

bool WriteIfChanged(const std::filesystem::path& path, const std::string& text) {
    if (platform::ReadFileIfExists(path) == text) return false;
    // Only the error code is tested, because create_directories also returns false when the folder
    // exists already.
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec)
        throw platform::FileError("cannot create " + path.parent_path().string() + ": " +
                                  ec.message());
    platform::WriteFileAtomically(path, text);
    return true;
}

bool RemoveFile(const std::filesystem::path& path) {
    std::error_code ec;
    // A missing file is no error: remove returns false and leaves the code clear, so unregistering
    // twice succeeds and the second call reports no change.
    const bool removed = std::filesystem::remove(path, ec);
    if (ec) throw platform::FileError("cannot remove " + path.string() + ": " + ec.message());
    return removed;
}

} // namespace

std::filesystem::path ServiceFilePath() {
    return BusDataFolder() / "services" / (std::string(kOstwindService) + ".service");
}

std::filesystem::path InterfaceFilePath() {
    return BusDataFolder() / "interfaces" / (std::string(kOstwindService) + ".xml");
}

std::string ServiceFileText(const std::filesystem::path& program) {
    if (!program.is_absolute())
        throw std::invalid_argument("The program path is not absolute: " + program.string());
    // The switch stands outside the quotes and so arrives as an argument of its own, which
    // StartModeOf reads as Automation.
    return "[D-BUS Service]\nName=" + std::string(kOstwindService) +
           "\nExec=" + QuotedExecArgument(program.string()) + " /automation\n";
}

std::string InterfaceFileText() {
    return "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n"
           "<!-- Ostwind Library 1.0 -->\n<node>\n" +
           std::string(kVornDNSXml) + "</node>\n";
}

bool RegisterServer(const std::filesystem::path& program) {
    // Both results are stored before they are combined; with the calls inside the || a change to
    // the first file would skip the second. An exception from the first still leaves the second
    // unwritten.
    const bool service = WriteIfChanged(ServiceFilePath(), ServiceFileText(program));
    const bool interfaces = WriteIfChanged(InterfaceFilePath(), InterfaceFileText());
    return service || interfaces;
}

bool UnregisterServer() {
    // Stored first for the same reason: both files must be tried even when the first one existed.
    const bool service = RemoveFile(ServiceFilePath());
    const bool interfaces = RemoveFile(InterfaceFilePath());
    return service || interfaces;
}

bool ReloadBusConfig(QDBusConnection bus) {
    if (!bus.isConnected()) return false;
    // Waits for the answer; an error reply, or none in time, gives a different message type and so
    // false.
    const auto reply = bus.call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ReloadConfig")));
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace qm
