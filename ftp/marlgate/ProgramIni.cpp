/*
 * Finds the INI file beside the program and reads the port, turning a file error into the default.
 */
#include "ftp/marlgate/ProgramIni.h"

#include "common/Settings.h"
#include "platform/FileUtil.h"
#include "platform/Text.h"

namespace qm::marlgate {

std::filesystem::path IniFileNameFor(const std::filesystem::path& programFile) {
    // "/opt/Tool.exe" gives "/opt/tool.ini"; the folder keeps its letter case.
    return programFile.parent_path() / (platform::ToLowerAscii(programFile.stem().string()) + ".ini");
}

std::string ReadPort(const std::filesystem::path& iniFile) {
    try {
        return ReadIniValue(iniFile, "Data", "Port", "ftp");
    } catch (const platform::FileError&) {
        return "ftp";
    }
}

} // namespace qm::marlgate
