#pragma once
// The messages the remote session posts to itself to take a multi-request operation
// one step further.
namespace qm::marlgate {

enum WindowMessage : int {
    WM_NEXTDOWNLOAD = 0x45A,
    WM_NEXTUPLOAD = 0x45B,
    WM_NEXTDELETE = 0x45C,
    WM_TREEWALKSTEP = 0x4C0,
    WM_WALKLIST = 0x4C1,
    WM_BROWSECWD = 0x4C2,
    WM_BROWSELIST = 0x4C3,
    WM_PARSELISTING = 0x4C4, // a direct call, never posted
    WM_REMOVEFOLDER = 0x4C5,
    WM_STARTWALK = 0x4C6,
};

} // namespace qm::marlgate
