/*
 * Builds small Windows program files that hold nothing but a version resource, then reads them
 * back with pefile so that tests have an independent reading to compare with. StringTable makes
 * the blocks that VersionScript wraps into a resource script, and MakeProgram compiles that script
 * to an object and links it. PefileVersionLines hands the finished file to the embedded Python
 * script and splits what it prints into lines. Failures come back as an empty path or a marker
 * line, so callers must check for them.
 */
#include "archiver/tests/ProgramFixtures.h"

namespace qm::testing {

namespace {

// Prints the labelled strings of the table the translation names (else the first),
// then the language id and the file date, as the viewer lists them.
const char* const kPefileScript = R"(
import datetime, sys, pefile
pe = pefile.PE(sys.argv[1])
tables, translation = [], None
infos = pe.FileInfo[0] if getattr(pe, 'FileInfo', None) else []
for info in infos:
    if info.Key == b'StringFileInfo':
        tables += info.StringTable
    elif info.Key == b'VarFileInfo':
        for var in info.Var:
            if translation is None and b'Translation' in var.entry:
                translation = var.entry[b'Translation'].split()
if not tables:
    print('No version information available')
    sys.exit()
table = tables[0]
if translation:
    key = ('%04x%04x' % (int(translation[0], 16), int(translation[1], 16))).encode()
    table = next((t for t in tables if t.LangID.lower() == key), table)
labels = [('Comments', 'Comments'), ('Company Name', 'CompanyName'),
          ('File Description', 'FileDescription'), ('File Version', 'FileVersion'),
          ('Internal Name', 'InternalName'), ('Legal Copyright', 'LegalCopyright'),
          ('Legal Trademark', 'LegalTrademarks'), ('Original Filename', 'OriginalFilename'),
          ('Product Name', 'ProductName'), ('Product Version', 'ProductVersion')]
for label, name in labels:
    print(label + ': ' + table.entries.get(name.encode(), b'').decode('utf-8'))
language = translation[0][2:] if translation else table.LangID[:4].decode()
print('Language: ' + language.lower().rjust(4, '0'))
fixed = pe.VS_FIXEDFILEINFO[0]
date = (fixed.FileDateMS << 32) | fixed.FileDateLS
if date:
    stamp = datetime.datetime.fromtimestamp(date / 10**7 - 11644473600)
    print('File Date: ' + stamp.strftime('%m-%d-%y'))
)";

} // namespace

// With the translation "0x409, 1200" the Python script looks for table 040904b0, since 1200 is
// 0x04b0; a table under another key is read only as the fallback, when it comes first.
std::string VersionScript(const std::string& tables, const std::string& translation) {
    return "1 VERSIONINFO\nFILEVERSION 1,2,3,4\nPRODUCTVERSION 1,2,0,0\nBEGIN\n"
           "BLOCK \"StringFileInfo\"\nBEGIN\n" +
           tables + "END\nBLOCK \"VarFileInfo\"\nBEGIN\nVALUE \"Translation\", " + translation +
           "\nEND\nEND\n";
}

std::string StringTable(const std::string& key, const std::string& values) {
    return "BLOCK \"" + key + "\"\nBEGIN\n" + values + "END\n";
}

std::filesystem::path MakeProgram(const TempDir& dir, const std::string& name,
                                  const std::string& script, bool dll) {
    // The script and the object stay in dir beside the program, so names must differ between
    // programs made in one directory.
    const std::filesystem::path rc = dir / (name + ".rc"), object = dir / (name + ".o"),
                                program = dir / name;
    WriteFile(rc, script);
    if (RunCommand({"x86_64-w64-mingw32-windres", "--preprocessor=cpp", rc.string(), "-O", "coff",
                    "-o", object.string()})
            .exitCode != 0)
        return {};
    // The object has no code and so no start symbol; the entry address is given as 0 instead.
    std::vector<std::string> link = {"x86_64-w64-mingw32-ld", "-e",           "0", "-o",
                                     program.string(),        object.string()};
    // Goes in right after the linker's own name, which keeps option pairs such as -o and its path
    // together.
    if (dll) link.insert(link.begin() + 1, "--dll");
    if (RunCommand(link).exitCode != 0) return {};
    return program;
}

QStringList PefileVersionLines(const std::filesystem::path& file) {
    const CommandResult result = RunCommand({kSystemPython, "-c", kPefileScript, file.string()});
    if (result.exitCode != 0) return {QStringLiteral("pefile failed")};
    // Only the empty piece after the last newline is dropped; a field without a value still prints
    // its label, so it keeps its line.
    return QString::fromStdString(result.output).split('\n', Qt::SkipEmptyParts);
}

} // namespace qm::testing
