#pragma once
// The session-bus names every program of the suite agrees on. A main window that other
// programs look up by its window class is reached through a well-known bus name; a
// window that receives progress texts is an object under kProgressSinkPathPrefix in the
// process that owns it, named by its 32-bit window handle.
#include <cstdint>
#include <string>
#include <string_view>

namespace qm {

// Well-known names, one per main window class that other programs look for.
inline constexpr std::string_view kOstwindService = "org.quillmark.Ostwind";   // TfrmDNSMain
inline constexpr std::string_view kTarnmodService = "org.quillmark.Tarnmod";   // TfrmTarnmodule
inline constexpr std::string_view kVornMainService = "org.quillmark.VornMain"; // TfrmVornMain
inline constexpr std::string_view kBrkdownServerService =
    "org.quillmark.BrkdownServer";                                             // TfrmBrkdownServer
inline constexpr std::string_view kVornViewService = "org.quillmark.VornView"; // TfrmVornView

// Progress texts: CopyData(u sender, ay text) -> i on the receiving window's object.
inline constexpr std::string_view kProgressSinkInterface = "org.quillmark.ProgressSink";
inline constexpr std::string_view kProgressSinkPathPrefix = "/org/quillmark/ProgressSink/";
inline constexpr std::string_view kCopyDataMethod = "CopyData";

inline constexpr std::string_view kProgressSinkXml =
    R"(<interface name="org.quillmark.ProgressSink">
  <method name="CopyData">
    <arg name="sender" type="u" direction="in"/>
    <arg name="text" type="ay" direction="in"/>
    <arg name="result" type="i" direction="out"/>
  </method>
</interface>
)";

// Ostwind's automation class VornDNS: the factory object at kVornDNSFactoryPath makes
// one object per client (under kVornDNSObjectPathPrefix), which only that client may
// call and which it releases with Release; an object whose creator leaves the bus is
// released too. ReverseDNS replies when the look-up run has ended, so callers wait for
// it without a reply timeout while serving the progress calls they receive. The
// progress texts go to the window CommentHandle of the caller's bus name.
inline constexpr std::string_view kVornDNSFactoryPath = "/org/quillmark/Ostwind";
inline constexpr std::string_view kVornDNSFactoryInterface = "org.quillmark.Ostwind.Factory";
inline constexpr std::string_view kVornDNSInterface = "org.quillmark.Ostwind.IVornDNS";
inline constexpr std::string_view kVornDNSObjectPathPrefix = "/org/quillmark/Ostwind/VornDNS/";
// ReverseDNS on an object whose run is still under way.
inline constexpr std::string_view kVornDNSErrorBusy = "org.quillmark.Ostwind.Error.Busy";
// A run that could not be started or failed; the message says why.
inline constexpr std::string_view kVornDNSErrorFailed = "org.quillmark.Ostwind.Error.Failed";
// A refused site name is org.freedesktop.DBus.Error.InvalidArgs, a call from a bus name
// other than the creator's org.freedesktop.DBus.Error.AccessDenied.

inline constexpr std::string_view kVornDNSXml =
    R"(<interface name="org.quillmark.Ostwind.Factory">
  <method name="CreateVornDNS">
    <arg name="object" type="o" direction="out"/>
  </method>
</interface>
<interface name="org.quillmark.Ostwind.IVornDNS">
  <method name="ReverseDNS">
    <arg name="CommentHandle" type="u" direction="in"/>
    <arg name="Sitename" type="s" direction="in"/>
    <arg name="SiteType" type="s" direction="in"/>
    <arg name="ThreadCount" type="i" direction="in"/>
    <arg name="IPSToDo" type="i" direction="in"/>
  </method>
  <method name="Release"/>
</interface>
)";

// Window messages to a main window of another program (wParam and lParam are always 0
// between programs): Message(u message) on the object kMainWindowPath of its bus name.
inline constexpr std::string_view kMainWindowPath = "/org/quillmark/MainWindow";
inline constexpr std::string_view kWindowMessagesInterface = "org.quillmark.WindowMessages";

inline constexpr std::string_view kWindowMessagesXml =
    R"(<interface name="org.quillmark.WindowMessages">
  <method name="Message">
    <arg name="message" type="u" direction="in"/>
  </method>
</interface>
)";

// The object path of the progress sink with this window handle.
std::string ProgressSinkPath(std::uint32_t handle);

} // namespace qm
