#pragma once
// Which archive commands an archive type allows.
namespace qm {

struct TCommandState {
    bool Action = false; // the "&Action" submenu is shown
    bool Close = false;
    bool ViewRun = false;
    bool Add = false;
    bool Extract = false;
    bool Delete = false;
    bool Comment = false;
    bool Test = false;
    bool operator==(const TCommandState&) const = default;
};

TCommandState CommandStateFor(int arcType);

} // namespace qm
