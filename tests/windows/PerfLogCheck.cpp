// Checks the DLL's performance log where it meets Windows: the folder from
// the shell's documents folder or an environment variable, UTF-8 paths on
// the wide-character file API, and the lines it appends. Sets the
// environment and folders up first, then loads the DLL and draws frames
// until perf.log gains a line (one line covers 5 seconds of frames) or 60
// seconds pass, and reads back and parses every new line.
//
//   orin_perf_log_check.exe <Orin_Petalfall.dll> documents
//       FX_PERF set, no marker: the log goes to "<documents>\OrinFX\",
//       which the check makes.
//   orin_perf_log_check.exe <Orin_Petalfall.dll> marker <scratch folder>
//       FX_PERF unset; a "perf_on" marker in
//       "<scratch>\Ørin é\Documents\OrinFX\", reached through "OneDrive":
//       the log goes next to the marker and not to the documents folder.
//
// The DLL builds its list of folders once per process, at its first frame,
// so each case runs in a process of its own with the environment set before
// the DLL is loaded.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "CheckLog.h"
#include "PictureCheck.h"
#include "host/GLContext.h"
#include "host/GLObjectCounter.h"
#include "host/HostError.h"
#include "host/HostFramebuffer.h"
#include "host/InputTexture.h"
#include "host/PluginHost.h"
#include "host/PluginInstance.h"

namespace {

using namespace orin;
using winhost::CheckLog;

// Real time the DLL gets to write its first line: it writes after 5 s.
constexpr double kLimitSeconds = 60.0;
// A pause between frames, as a host waits for the display: fewer frames
// for the same 5 seconds, and the machine's cores left to wine.
constexpr DWORD kFramePauseMilliseconds = 10;
constexpr size_t kFindingsKept = 5;

struct LogCase {
    std::string what;
    std::wstring logFolder;  // where the log must appear, ending in a backslash
    std::wstring quietFolder;  // where it must not (empty: no such folder)
    std::uint32_t width, height;
    std::string renderScale;  // "Render_Scale" option label
    int scalePercent;         // what the line shows for it at this size
};

std::wstring ansiToWide(const std::string& text) {
    const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(std::max(length, 0)), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::string utf8(const std::wstring& wide) {
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(std::max(length, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length, nullptr,
                        nullptr);
    return text;
}

// Size in bytes; -1 when there is no such file.
long long fileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return -1;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// The file's bytes from `offset` on, exactly as stored.
std::string readFrom(const std::wstring& path, long long offset) {
    std::FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file) return {};
    std::string content;
    if (_fseeki64(file, offset, SEEK_SET) == 0) {
        char buffer[4096];
        size_t length = 0;
        while ((length = std::fread(buffer, 1, sizeof buffer, file)) > 0) content.append(buffer, length);
    }
    std::fclose(file);
    return content;
}

// Makes every missing folder of `path` (drive-rooted, backslashes); true
// when it exists afterwards.
bool makeFolders(const std::wstring& path) {
    for (size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1))
        CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
    CreateDirectoryW(path.c_str(), nullptr);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring documentsFolder() {
    wchar_t path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
    std::wstring folder = path;
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    return folder;
}

// ---- reading a line ----------------------------------------------------

// printf's "%Nd"/"%N.Mf": spaces, then the number, together at least N wide
// and no wider than the number needs.
bool rightAligned(const std::string& field, size_t width) {
    const size_t start = field.find_first_not_of(' ');
    return start != std::string::npos && field.size() == std::max(width, field.size() - start);
}

// printf's "%-Nd": the number, then spaces.
bool leftAligned(const std::string& field, size_t width) {
    const size_t end = field.find_last_not_of(' ');
    return end != std::string::npos && field.size() == std::max(width, end + 1);
}

struct ParsedLine {
    std::string name;
    int width = 0, height = 0, scalePercent = 0;
    double fps = 0, gpu = 0, gpuMax = 0, cpu = 0, cpuMax = 0;
};

// Reads one line (without its "\n"); the reason in `why` when it is not in
// the log's format.
bool parseLine(const std::string& line, ParsedLine& parsed, std::string& why) {
    static const std::regex format(
        "(\\d{4})-(0[1-9]|1[0-2])-(0[1-9]|[12]\\d|3[01]) ([01]\\d|2[0-3]):[0-5]\\d:[0-5]\\d"
        "  (.{16})"
        "  ( *\\d+)x(\\d+ *) scale ( *\\d+)%"
        "  ( *\\d+\\.\\d) fps"
        "  gpu ( *-?\\d+\\.\\d\\d) ms \\(max ( *\\d+\\.\\d\\d)\\)"
        "  cpu ( *\\d+\\.\\d\\d) ms \\(max ( *\\d+\\.\\d\\d)\\)");
    std::smatch match;
    if (!std::regex_match(line, match, format)) {
        why = "not in the format";
        return false;
    }
    struct Field {
        int group;
        size_t width;
        bool left;
    };
    // Width, height, scale, fps, gpu, gpu max, cpu, cpu max.
    static constexpr Field kFields[] = {{6, 5, false},  {7, 5, true},   {8, 3, false}, {9, 5, false},
                                        {10, 6, false}, {11, 6, false}, {12, 5, false}, {13, 5, false}};
    for (const Field& field : kFields) {
        const std::string text = match[field.group].str();
        if (!(field.left ? leftAligned(text, field.width) : rightAligned(text, field.width))) {
            why = "column '" + text + "' not padded to " + std::to_string(field.width);
            return false;
        }
    }
    parsed.name = match[5].str();
    parsed.width = std::atoi(match[6].str().c_str());
    parsed.height = std::atoi(match[7].str().c_str());
    parsed.scalePercent = std::atoi(match[8].str().c_str());
    parsed.fps = std::atof(match[9].str().c_str());
    parsed.gpu = std::atof(match[10].str().c_str());
    parsed.gpuMax = std::atof(match[11].str().c_str());
    parsed.cpu = std::atof(match[12].str().c_str());
    parsed.cpuMax = std::atof(match[13].str().c_str());
    return true;
}

// The figures agree with each other: frames were counted, a mean is no more
// than its maximum, and a window without a GPU sample shows -1.00 / 0.00.
bool figuresConsistent(const ParsedLine& line) {
    const bool gpuAbsent = line.gpu == -1.0 && line.gpuMax == 0.0;
    const bool gpuMeasured = line.gpu >= 0.0 && line.gpu <= line.gpuMax;
    return line.fps > 0.0 && (gpuAbsent || gpuMeasured) && line.cpu >= 0.0 && line.cpu <= line.cpuMax;
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

void checkLines(const std::string& written, const LogCase& logCase, CheckLog& log) {
    log.check(!written.empty() && written.back() == '\n' && written.find('\r') == std::string::npos,
              "perf.log lines end in \"\\n\" alone", "no \"\\n\" at the end, or a \"\\r\"");

    const std::vector<std::string> lines = splitLines(written);
    std::vector<ParsedLine> parsed;
    std::string badFormat;
    for (const std::string& line : lines) {
        ParsedLine entry;
        std::string why;
        if (parseLine(line, entry, why))
            parsed.push_back(entry);
        else if (badFormat.empty())
            badFormat = why + ": '" + line + "'";
    }
    log.check(!lines.empty() && badFormat.empty(),
              "every line (" + std::to_string(lines.size()) + ") in the log's format", badFormat);

    const std::string size = std::to_string(logCase.width) + "x" + std::to_string(logCase.height);
    std::string wrongContent;
    std::string inconsistent;
    for (const ParsedLine& line : parsed) {
        const std::string shown = "'" + line.name + "' " + std::to_string(line.width) + "x" +
                                  std::to_string(line.height) + " scale " + std::to_string(line.scalePercent);
        if (line.name != "Orin Petalfall  " || line.width != static_cast<int>(logCase.width) ||
            line.height != static_cast<int>(logCase.height) || line.scalePercent != logCase.scalePercent)
            wrongContent = shown;
        if (!figuresConsistent(line)) inconsistent = "fps " + std::to_string(line.fps);
    }
    if (parsed.empty()) wrongContent = inconsistent = "no line could be read";
    log.check(wrongContent.empty(),
              "lines name Orin Petalfall, the " + size + " output and scale " +
                  std::to_string(logCase.scalePercent) + "%",
              wrongContent);
    log.check(inconsistent.empty(), "fps above 0, means within their maxima, gpu -1.00 only with max 0.00",
              inconsistent);
}

// ---- the run -------------------------------------------------------------

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "; ") + line;
    return text;
}

// Draws frames until the log at `logPath` grows past `sizeBefore` or the
// limit passes. True when it grew.
bool drawUntilLogged(host::PluginInstance& instance, const LogCase& logCase, const std::wstring& logPath,
                     long long sizeBefore, CheckLog& log) {
    const media::Image picture = winhost::makeTestPicture(logCase.width, logCase.height);
    const host::InputTexture input = host::InputTexture::fromImage(picture);
    host::HostFramebuffer target(logCase.width, logCase.height);

    const auto start = std::chrono::steady_clock::now();
    int frames = 0;
    int failedFrames = 0;
    std::vector<std::string> findings;  // the first few state changes and GL errors
    bool logged = false;
    for (;;) {
        instance.setTime(frames / 60.0);
        const host::FrameResult frame = instance.process(input, target);
        ++frames;
        if (!frame.ok) ++failedFrames;
        for (const std::string& finding : frame.issues)
            if (findings.size() < kFindingsKept)
                findings.push_back("frame " + std::to_string(frames) + ": " + finding);
        if (fileSize(logPath) > sizeBefore) {
            logged = true;
            break;
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        if (elapsed.count() > kLimitSeconds) break;
        Sleep(kFramePauseMilliseconds);
    }
    log.check(logged,
              "perf.log gains a line in " + utf8(logCase.logFolder) + " (" + std::to_string(frames) + " frames)",
              "nothing written within " + std::to_string(static_cast<int>(kLimitSeconds)) + " s");
    log.check(failedFrames == 0 && findings.empty(),
              "PROCESS_OPENGL succeeds and keeps the host's GL state with the log on",
              std::to_string(failedFrames) + " failed frames; " + joined(findings));
    return logged;
}

void runCase(const std::string& dllPath, const LogCase& logCase, CheckLog& log) {
    std::printf("performance log: %s\n", logCase.what.c_str());
    const std::wstring logPath = logCase.logFolder + L"perf.log";
    const std::wstring quietPath = logCase.quietFolder.empty() ? L"" : logCase.quietFolder + L"perf.log";
    // Lines already there (an earlier run) are left alone; only new ones count.
    const long long sizeBefore = std::max(fileSize(logPath), 0LL);
    const long long quietSizeBefore = quietPath.empty() ? 0 : fileSize(quietPath);

    std::unique_ptr<host::GLContext> context;
    try {
        context = host::GLContext::create();
    } catch (const host::HostError& error) {
        log.check(false, "WGL 4.1 core context", error.what());
        return;
    }
    std::unique_ptr<host::PluginHost> pluginHost;
    try {
        pluginHost = host::PluginHost::open(dllPath, context.get());
    } catch (const host::HostError& error) {
        log.check(false, "load " + dllPath, error.what());
        return;
    }

    bool logged = false;
    const host::GLObjectCensus before = host::GLObjectCensus::take();
    try {
        std::unique_ptr<host::PluginInstance> instance = pluginHost->instantiate(logCase.width, logCase.height);
        instance->setParameterFromText("Render_Scale", logCase.renderScale);
        logged = drawUntilLogged(*instance, logCase, logPath, sizeBefore, log);
        pluginHost->clearIssues();
        const bool released = instance->deinstantiate();
        const host::GLObjectCensus after = host::GLObjectCensus::take();
        log.check(released && pluginHost->issues().empty() && describeLeaks(before, after).empty(),
                  "DEINSTANTIATE_GL releases every GL object, the log's queries too",
                  joined(pluginHost->issues()) + " " + joined(host::describeLeaks(before, after)));
    } catch (const host::HostError& error) {
        log.check(false, "instance life", error.what());
    }
    pluginHost.reset();

    if (logged) {
        const std::string written = readFrom(logPath, sizeBefore);
        for (const std::string& line : splitLines(written)) std::printf("  perf.log: %s\n", line.c_str());
        checkLines(written, logCase, log);
    }
    if (!quietPath.empty()) {
        const long long quietSize = fileSize(quietPath);
        log.check(quietSize == quietSizeBefore, "no line in " + utf8(logCase.quietFolder) + ", which has no marker",
                  "perf.log there is " + std::to_string(quietSize) + " bytes");
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc >= 3 ? argv[2] : "";
    if (!((argc == 3 && mode == "documents") || (argc == 4 && mode == "marker"))) {
        std::fprintf(stderr, "usage: %s <Orin_Petalfall.dll> documents | marker <scratch folder>\n", argv[0]);
        return 2;
    }
    CheckLog log;
    const std::wstring documents = documentsFolder();
    if (!log.check(!documents.empty(), "documents folder from SHGetFolderPathW")) return log.summarise();
    const std::wstring documentsLogFolder = documents + L"\\OrinFX\\";
    // Made here if missing, and removed again at the end if so.
    const bool documentsLogFolderMade = GetFileAttributesW(documentsLogFolder.c_str()) == INVALID_FILE_ATTRIBUTES;

    LogCase logCase;
    if (mode == "documents") {
        // A documents folder without a marker: FX_PERF alone switches the
        // log on and it goes to the first folder, the documents one.
        SetEnvironmentVariableW(L"FX_PERF", L"1");
        SetEnvironmentVariableW(L"OneDrive", nullptr);
        logCase = {"FX_PERF set, into the documents folder", documentsLogFolder, L"", 160, 90, "Auto", 100};
    } else {
        // The marker alone switches the log on, in a folder whose name is
        // not ASCII. The documents folder comes first in the search but has
        // no marker.
        const std::wstring oneDrive = ansiToWide(argv[3]) + L"\\\u00D8rin \u00E9";
        SetEnvironmentVariableW(L"FX_PERF", nullptr);
        SetEnvironmentVariableW(L"OneDrive", oneDrive.c_str());
        logCase = {"perf_on marker under OneDrive, a non-ASCII folder", oneDrive + L"\\Documents\\OrinFX\\",
                   documentsLogFolder, 192, 108, "75%", 75};
    }
    const bool foldersMade = makeFolders(documentsLogFolder.substr(0, documentsLogFolder.size() - 1)) &&
                             makeFolders(logCase.logFolder.substr(0, logCase.logFolder.size() - 1));
    bool markerMade = true;
    if (mode == "marker") {
        const std::wstring marker = logCase.logFolder + L"perf_on";
        const HANDLE file = CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        markerMade = file != INVALID_HANDLE_VALUE;
        if (markerMade) CloseHandle(file);
    }
    if (log.check(foldersMade && markerMade, "folders" + std::string(mode == "marker" ? " and marker" : "") +
                                                 " made in " + utf8(logCase.logFolder)))
        runCase(argv[1], logCase, log);

    if (documentsLogFolderMade) {
        DeleteFileW((documentsLogFolder + L"perf.log").c_str());
        RemoveDirectoryW(documentsLogFolder.c_str());
    }
    return log.summarise();
}
