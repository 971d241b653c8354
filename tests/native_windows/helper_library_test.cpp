// The Windows helper library, loaded the way the client loads it, checked through what Windows
// itself reports afterwards: the registry, WinINet and the process table.
//
//   helper_library_test.exe DLL        runs every case; "N passed, M failed", exit 1 on failure
//   helper_library_test.exe --core     a stand-in core that runs until it is ended
//   helper_library_test.exe --client DLL
//                                      a stand-in client: starts a core, assigns it to the job,
//                                      prints "PID ANSWER" and waits to be killed
#include <windows.h>
#include <wininet.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using TextOfVoid = const char* (*)();
using TextOfPort = const char* (*)(std::int32_t*);
using TextOfProcess = char* (*)(std::int32_t);
using TextOfText = const char* (*)(const char*);
using VoidOfVoid = void (*)();
using FreeText = void (*)(char*);

// Long enough for a stand-in process to start or end on a busy machine; the cases wait for the
// event itself and only fail when it never comes.
constexpr DWORD patienceMilliseconds = 20000;

// Both key paths are relative to HKEY_CURRENT_USER, which the helpers below supply, so the cases
// change the settings of the user who runs them.
constexpr const wchar_t* internetSettings =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
constexpr const wchar_t* runKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The first conversion only asks for the length, the second fills the text. Passing the size
// explicitly keeps a terminator out of the result: "я" is one UTF-16 unit and gives exactly 2
// bytes. Empty input returns early because the Windows call rejects a length of 0.
std::string utf8(const std::wstring& wide) {
    if (wide.empty()) {
        return {};
    }
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length,
                        nullptr, nullptr);
    return text;
}

std::wstring ownPath() {
    std::wstring path(32768, L'\0');
    // The call returns the number of characters written without the terminator, which trims the
    // oversized buffer to the path.
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

// ---- The library, bound like the client binds it. ----

struct Library {
    HMODULE module = nullptr;
    // Names that were not found gather here, so one run reports all of them and not just the
    // first.
    std::vector<std::string> missing;

    // The template argument is the only statement of an export's signature. GetProcAddress cannot
    // check it, so a wrong alias still compiles and goes wrong only when the function is called.
    template <typename Function>
    Function get(const char* name) {
        auto address =
            reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
        if (!address) {
            missing.push_back(name);
        }
        return address;
    }
};

// The pointers are valid only while the library stays loaded; nothing here unloads it. Of the
// texts returned, only the one from assignToJobObject is handed to freeString; the const ones are
// read and left alone.
struct Exports {
    TextOfPort setSystemProxy;
    VoidOfVoid cleanProxy;
    TextOfProcess assignToJobObject;
    VoidOfVoid stopSingBox;
    TextOfVoid checkFirewallRule;
    TextOfVoid checkXrayFirewallRule;
    TextOfText addFirewallRule;
    TextOfText addXrayFirewallRule;
    TextOfVoid deleteFirewallRule;
    TextOfVoid deleteXrayFirewallRule;
    VoidOfVoid deleteAutorun;
    VoidOfVoid truncateSingLog;
    VoidOfVoid truncateDllLog;
    FreeText freeString;
};

// An export that is absent leaves a null pointer here and its name in library.missing. runCases()
// checks that list before it calls anything.
Exports bind(Library& library) {
    Exports e{};
    e.setSystemProxy = library.get<TextOfPort>("SetSystemProxy");
    e.cleanProxy = library.get<VoidOfVoid>("CleanProxy");
    e.assignToJobObject = library.get<TextOfProcess>("AssignToJobObject");
    e.stopSingBox = library.get<VoidOfVoid>("StopSingBox");
    e.checkFirewallRule = library.get<TextOfVoid>("CheckFirewallRule");
    e.checkXrayFirewallRule = library.get<TextOfVoid>("CheckXrayFirewallRule");
    e.addFirewallRule = library.get<TextOfText>("AddFirewallRule");
    e.addXrayFirewallRule = library.get<TextOfText>("AddXrayFirewallRule");
    e.deleteFirewallRule = library.get<TextOfVoid>("DeleteFirewallRule");
    e.deleteXrayFirewallRule = library.get<TextOfVoid>("DeleteXrayFirewallRule");
    e.deleteAutorun = library.get<VoidOfVoid>("DeleteAutorun");
    e.truncateSingLog = library.get<VoidOfVoid>("TruncateSingLog");
    e.truncateDllLog = library.get<VoidOfVoid>("TruncateDllLog");
    e.freeString = library.get<FreeText>("FreeString");
    return e;
}

// AssignToJobObject's text, given back the way the client gives it back.
std::string assign(const Exports& e, std::int32_t processId) {
    char* text = e.assignToJobObject(processId);
    // The copy has to be made before the text is freed. A null becomes "(null)", which is neither
    // "success" nor an error to isError(), so it fails whichever of the two a case expects.
    std::string copy = text ? text : "(null)";
    e.freeString(text);
    return copy;
}

// Always passes the address of a port, so it can only set a proxy. Cases that turn the proxy off
// call setSystemProxy(nullptr) themselves.
std::string proxy(const Exports& e, std::int32_t port) {
    const char* text = e.setSystemProxy(&port);
    return text ? text : "(null)";
}

bool isError(const std::string& text) {
    return text.find("Error") != std::string::npos;
}

// ---- Registry and process table. ----

std::wstring readText(const wchar_t* key, const wchar_t* name) {
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, nullptr, &size) !=
        ERROR_SUCCESS) {
        return L"(none)";
    }
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, value.data(), &size);
    value.resize(wcsnlen(value.c_str(), value.size()));
    return value;
}

DWORD readNumber(const wchar_t* key, const wchar_t* name) {
    // Stays in place when the value does not exist, so a missing ProxyEnable shows as 57005 and
    // matches neither 0 nor 1.
    DWORD value = 0xdead;
    DWORD size = sizeof(value);
    RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_DWORD, nullptr, &value, &size);
    return value;
}

void writeText(const wchar_t* key, const wchar_t* name, const std::wstring& value) {
    // The size counts bytes and includes the terminator: "other.exe" is stored as 10 characters,
    // 20 bytes.
    RegSetKeyValueW(HKEY_CURRENT_USER, key, name, REG_SZ, value.c_str(),
                    static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

void writeNumber(const wchar_t* key, const wchar_t* name, DWORD value) {
    RegSetKeyValueW(HKEY_CURRENT_USER, key, name, REG_DWORD, &value, sizeof(value));
}

// Joins the switch and the server in one text, so a single comparison before and after a call
// notices a change in either.
std::string proxyState() {
    return "enable=" + std::to_string(readNumber(internetSettings, L"ProxyEnable")) +
           " server=" + utf8(readText(internetSettings, L"ProxyServer"));
}

// What WinINet itself answers for the LAN settings, as a running program would ask.
std::string winInetState() {
    INTERNET_PER_CONN_OPTIONW options[2] = {};
    options[0].dwOption = INTERNET_PER_CONN_FLAGS;
    options[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
    INTERNET_PER_CONN_OPTION_LISTW list = {};
    list.dwSize = sizeof(list);
    list.dwOptionCount = 2;
    list.pOptions = options;
    DWORD size = sizeof(list);
    if (!InternetQueryOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, &size)) {
        return "query failed " + std::to_string(GetLastError());
    }
    // The flags are a bit mask in which the direct bit may be set next to the proxy bit, so only
    // the proxy bit is tested.
    std::string state = (options[0].Value.dwValue & PROXY_TYPE_PROXY) ? "proxy" : "direct";
    // WinINet allocates this string for the caller, who must release it with GlobalFree. A server
    // can still be listed while the proxy is off, giving "direct" followed by an address; the
    // cases therefore compare only the beginning of the state.
    if (options[1].Value.pszValue) {
        state += " " + utf8(options[1].Value.pszValue);
        GlobalFree(options[1].Value.pszValue);
    }
    return state;
}

// Whoever receives one owns the process handle and gives it up through endAndClose(). A null
// handle and id 0 mean that the process did not start.
struct Started {
    HANDLE process = nullptr;
    DWORD id = 0;
};

// Launches this same executable again in another mode. The path is quoted because it may contain
// spaces, and the command sits in a std::wstring because CreateProcessW needs a buffer it may
// write to.
Started start(const std::wstring& arguments, HANDLE output = nullptr) {
    std::wstring command = L"\"" + ownPath() + L"\" " + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    if (output) {
        // With this flag Windows takes all three standard handles from the structure, so error and
        // input must be filled in as well. Handles are inherited only in this branch, which keeps
        // a core started without an output from holding a pipe open.
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = output;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    }
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, output ? TRUE : FALSE, 0,
                        nullptr, nullptr, &startup, &info)) {
        return {};
    }
    CloseHandle(info.hThread);
    return {info.hProcess, info.dwProcessId};
}

bool endsInTime(HANDLE process) {
    return WaitForSingleObject(process, patienceMilliseconds) == WAIT_OBJECT_0;
}

// Also works on a process that has already ended: the wait then returns at once. The handle is
// cleared, so a second call does nothing, but the id stays readable for cases that need the id of
// an ended process.
void endAndClose(Started& started) {
    if (started.process) {
        TerminateProcess(started.process, 99);
        // TerminateProcess only requests the end, so the wait is what makes sure the process is
        // gone.
        WaitForSingleObject(started.process, patienceMilliseconds);
        CloseHandle(started.process);
        started.process = nullptr;
    }
}

// Returns -1 when the file cannot be queried, which logsAreTruncated() needs to tell a missing log
// from an empty one.
LONGLONG fileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        return -1;
    }
    // The size comes in two 32-bit halves: high 1 and low 0 is 4294967296 bytes. Without the cast
    // the shift would be done in 32 bits.
    return (static_cast<LONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

void writeFile(const std::wstring& path, const std::string& content) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(file);
}

std::string readFile(const std::wstring& path) {
    // Sharing for writing lets the open succeed while another handle still has the log open for
    // writing.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return {};
    }
    std::string content;
    char buffer[4096];
    DWORD read = 0;
    // At the end of the file ReadFile succeeds with 0 bytes, so both conditions are needed to stop
    // the loop.
    while (ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0) {
        content.append(buffer, read);
    }
    CloseHandle(file);
    return content;
}

// ---- The cases. ----

struct Context {
    Exports e;
    std::wstring work;  // the working directory, under a folder with Cyrillic letters
    std::wstring dllPath;
    std::vector<std::string> failures;

    // Records a failure and carries on, so the cleanup at the end of a case still runs and one run
    // lists every failed expectation. The message is built even when the condition holds, so a
    // proxyState() in it reads the registry a second time.
    void expect(bool condition, const std::string& what) {
        if (!condition) {
            failures.push_back(what);
        }
    }
};

void proxyIsSetReadBackAndCleared(Context& c) {
    c.expect(proxy(c.e, 13500) == "success", "set answers success");
    // One port has to appear in both entries, for HTTP and for HTTPS.
    c.expect(proxyState() == "enable=1 server=http=127.0.0.1:13500;https=127.0.0.1:13500",
             "registry after set: " + proxyState());
    const std::string bypass = utf8(readText(internetSettings, L"ProxyOverride"));
    c.expect(
        bypass.find("<local>") != std::string::npos && bypass.find("127.*") != std::string::npos,
        "local addresses bypassed: " + bypass);
    // Windows answers the whole list; wine only the entry for HTTP.
    const std::string seen = winInetState();
    // rfind with position 0 tests only the start of the text, so this accepts the whole list as
    // well as a single entry as long as the proxy is on.
    c.expect(seen.rfind("proxy ", 0) == 0 && seen.find("127.0.0.1:13500") != std::string::npos,
             "WinINet after set: " + seen);

    // Twice in a row, as a reconnect does.
    c.expect(proxy(c.e, 13501) == "success" && proxy(c.e, 13501) == "success",
             "set twice answers success");
    c.expect(proxyState() == "enable=1 server=http=127.0.0.1:13501;https=127.0.0.1:13501",
             "registry after setting twice: " + proxyState());

    const char* cleared = c.e.setSystemProxy(nullptr);
    c.expect(cleared && std::string(cleared) == "success", "clear answers success");
    // Only the switch is checked: a server text that stays behind while the proxy is off is
    // accepted.
    c.expect(readNumber(internetSettings, L"ProxyEnable") == 0, "off after clear: " + proxyState());
    c.expect(winInetState().rfind("direct", 0) == 0, "WinINet after clear: " + winInetState());
    c.e.setSystemProxy(nullptr);
    c.expect(readNumber(internetSettings, L"ProxyEnable") == 0, "clear twice: " + proxyState());
}

void cleanProxyTurnsOffOurOwnProxy(Context& c) {
    proxy(c.e, 13999);
    // CleanProxy returns nothing, so the registry is the only evidence of what it did.
    c.e.cleanProxy();
    c.expect(readNumber(internetSettings, L"ProxyEnable") == 0, "off after clean: " + proxyState());
    c.e.cleanProxy();
    c.expect(readNumber(internetSettings, L"ProxyEnable") == 0, "clean twice: " + proxyState());
}

// The third server is a mixture: its HTTP entry is the address the first case sets, but its HTTPS
// entry points elsewhere, so the setting as a whole has to count as the user's.
void aProxyOfTheUserIsLeftAlone(Context& c) {
    // Another host, and our own address on a port the client never uses.
    for (const std::wstring server : {L"proxy.example:3128", L"127.0.0.1:8080",
                                      L"http=127.0.0.1:13500;https=proxy.example:3128"}) {
        writeNumber(internetSettings, L"ProxyEnable", 1);
        writeText(internetSettings, L"ProxyServer", server);
        const std::string before = proxyState();
        c.e.cleanProxy();
        // Both ways of turning a proxy off are tried on each server, since either could remove a
        // setting that is not ours.
        c.e.setSystemProxy(nullptr);
        c.expect(proxyState() == before,
                 "user proxy " + utf8(server) + " changed to " + proxyState());
    }
    // The registry is shared by all the cases, so the proxy is switched off again before the next
    // one.
    writeNumber(internetSettings, L"ProxyEnable", 0);
}

void aBadPortIsAnErrorAndChangesNothing(Context& c) {
    // A working proxy is set first, so that a rejected port which cleared or replaced it would
    // show up as a difference.
    proxy(c.e, 13500);
    const std::string before = proxyState();
    // Values on both sides of the range 1 to 65535. Cut down to 16 bits, 70000 would turn into the
    // valid port 4464 and -1 into 65535, so the check has to happen on the full 32-bit number.
    for (const std::int32_t port : {0, 70000, -1, 65536}) {
        const std::string answer = proxy(c.e, port);
        c.expect(isError(answer), "port " + std::to_string(port) + " answered " + answer);
        c.expect(proxyState() == before,
                 "port " + std::to_string(port) + " changed the registry: " + proxyState());
    }
    c.e.setSystemProxy(nullptr);
}

void stopEndsTheRecordedCores(Context& c) {
    Started first = start(L"--core");
    Started second = start(L"--core");
    c.expect(first.process && second.process, "stand-in cores start");
    c.expect(assign(c.e, static_cast<std::int32_t>(first.id)) == "success", "first assigned");
    c.expect(assign(c.e, static_cast<std::int32_t>(second.id)) == "success", "second assigned");
    c.e.stopSingBox();
    c.e.stopSingBox();  // twice in a row: the second has nothing left to end
    // The handles were opened at the start and stay valid after the processes end, so the wait
    // cannot mistake a later process with the same id for the core.
    c.expect(endsInTime(first.process), "first core ended by StopSingBox");
    c.expect(endsInTime(second.process), "second core ended by StopSingBox");
    endAndClose(first);
    endAndClose(second);
}

void assigningWhatIsNoCoreIsAnError(Context& c) {
    Started ended = start(L"--core");
    endAndClose(ended);
    // Covers ids that cannot name a core, one whose process has ended, and the test's own id. The
    // last belongs to a running process, so being alive must not be enough to be accepted.
    for (const std::int32_t id : {0, -1, 999999999, static_cast<std::int32_t>(ended.id),
                                  static_cast<std::int32_t>(GetCurrentProcessId())}) {
        const std::string answer = assign(c.e, id);
        c.expect(isError(answer), "process id " + std::to_string(id) + " answered " + answer);
    }
    // Freeing null has to be harmless. There is nothing to compare; a crash here would end the
    // whole run.
    c.e.freeString(nullptr);
}

void aKilledClientTakesItsCoresWithIt(Context& c) {
    // Makes both pipe ends inheritable; the read end is then taken out again, so only the write
    // end reaches the client.
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    CreatePipe(&readEnd, &writeEnd, &inherit, 0);
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    Started client = start(L"--client \"" + c.dllPath + L"\"", writeEnd);
    // Our copy of the write end must be closed, or the read loop below would wait forever if the
    // client died without printing a line.
    CloseHandle(writeEnd);
    std::string line;
    char ch = 0;
    DWORD read = 0;
    while (ReadFile(readEnd, &ch, 1, &read, nullptr) && read == 1 && ch != '\n') {
        line += ch;
    }
    CloseHandle(readEnd);
    c.expect(client.process != nullptr, "stand-in client starts");
    // strtoul stops at the space, so "4312 success" gives 4312. A client that could not start its
    // core prints 0, and no process is opened then.
    const DWORD coreId = std::strtoul(line.c_str(), nullptr, 10);
    c.expect(line.find(" success") != std::string::npos, "client's assignment: " + line);
    // Opened while the client still lives, so the handle keeps naming this core even after it
    // ends.
    HANDLE core = coreId ? OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, coreId) : nullptr;
    c.expect(core != nullptr, "the client's core runs");

    TerminateProcess(client.process, 9);  // the client runs no code of its own after this
    c.expect(endsInTime(client.process), "client killed");
    if (core) {
        // The core never exits by itself, so its end within the time limit can only follow from
        // the client's death.
        c.expect(endsInTime(core), "the core ended with its killed client");
        TerminateProcess(core, 99);
        CloseHandle(core);
    }
    endAndClose(client);
}

void autorunValueIsRemoved(Context& c) {
    writeText(runKey, L"Talvo VPN", L"\"C:\\Program Files\\Talvo VPN\\talvovpn.exe\"");
    // A neighbour in the same key shows that only the one value is removed and not the whole key.
    writeText(runKey, L"Other Program", L"other.exe");
    c.e.deleteAutorun();
    c.e.deleteAutorun();
    c.expect(readText(runKey, L"Talvo VPN") == L"(none)", "our value removed");
    c.expect(readText(runKey, L"Other Program") == L"other.exe", "another program's value kept");
    RegDeleteKeyValueW(HKEY_CURRENT_USER, runKey, L"Other Program");
}

void firewallAnswersNeverCrash(Context& c) {
    // An answer passes if it is one of the listed texts or contains "Error"; null always fails. A
    // machine that refuses firewall changes therefore still passes, as long as the library says so
    // in words.
    const auto acceptable = [](const char* text, std::initializer_list<const char*> good) {
        if (!text) {
            return false;
        }
        for (const char* g : good) {
            if (std::string(text) == g) {
                return true;
            }
        }
        return isError(text);
    };
    const std::string program = utf8(c.work) + "\\lib_win\\sing-box.exe";
    // The second round adds the rules again after the first has deleted them.
    for (int round = 0; round < 2; ++round) {  // every export twice in a row
        c.expect(acceptable(c.e.checkFirewallRule(), {"true", "false"}), "check sing-box");
        c.expect(acceptable(c.e.checkXrayFirewallRule(), {"true", "false"}), "check xray");
        c.expect(acceptable(c.e.addFirewallRule(program.c_str()), {"success"}), "add sing-box");
        c.expect(acceptable(c.e.addXrayFirewallRule(program.c_str()), {"success"}), "add xray");
        c.expect(acceptable(c.e.deleteFirewallRule(), {"success"}), "delete sing-box");
        c.expect(acceptable(c.e.deleteXrayFirewallRule(), {"success"}), "delete xray");
    }
    // Printed for information only. The call adds the rule once more, which is why it is deleted
    // again afterwards.
    std::printf("      firewall here: check \"%s\", add \"%s\"\n", c.e.checkFirewallRule(),
                c.e.addXrayFirewallRule(program.c_str()));
    c.e.deleteXrayFirewallRule();
}

void badProgramPathsAreErrors(Context& c) {
    const std::string longPath = "C:\\" + std::string(4000, 'a') + "\\xray.exe";
    // An empty path, bytes that can never occur in UTF-8, and null. The null is replaced by
    // "(null)" in the message because a std::string cannot be built from a null pointer.
    const char* const paths[] = {"", "\xff\xfe not UTF-8", nullptr};
    for (const char* path : paths) {
        const char* answer = c.e.addFirewallRule(path);
        c.expect(answer && isError(answer), std::string("path ") + (path ? path : "(null)") +
                                                " answered " + (answer ? answer : "(null)"));
    }
    const char* answer = c.e.addXrayFirewallRule(longPath.c_str());
    // The whole path has 3 + 4000 + 9 = 4012 characters, far beyond MAX_PATH. Accepting or
    // refusing it are both fine; only null or some other text fails.
    c.expect(answer && (std::string(answer) == "success" || isError(answer)),
             std::string("4000-character path answered ") + (answer ? answer : "(null)"));
    c.e.deleteXrayFirewallRule();
}

void cyrillicPathsRoundTrip(Context& c) {
    // The program path goes in as UTF-8, through UTF-16 to Windows, and back into the log, which
    // itself lives in a folder with Cyrillic letters.
    const std::string program = utf8(c.work) + "\\lib_win\\ядро sing-box.exe";
    // The answer is ignored because the firewall may refuse the rule; the log line is what this
    // case checks. The comparison is byte for byte, so the Cyrillic literal must be compiled as
    // UTF-8.
    c.e.addFirewallRule(program.c_str());
    const std::wstring log = c.work + L"\\lib_win\\talvovpn-native.log";
    const std::string content = readFile(log);
    c.expect(!content.empty(), "the library's log exists in " + utf8(log));
    c.expect(content.find("AddFirewallRule " + program + ": ") != std::string::npos,
             "the log holds the path as given: " + program);
    c.e.deleteFirewallRule();
}

void logsAreTruncated(Context& c) {
    const std::wstring singLog = c.work + L"\\lib_win\\sing-box.log";
    const std::wstring ownLog = c.work + L"\\lib_win\\talvovpn-native.log";
    writeFile(singLog, "old lines\r\n");
    c.e.cleanProxy();  // writes a line to the library's own log
    // Without this check an own log that was never written to could not be told from one that was
    // emptied.
    c.expect(fileSize(ownLog) > 0, "the library logged");
    c.e.truncateSingLog();
    c.e.truncateDllLog();
    c.e.truncateSingLog();
    c.e.truncateDllLog();
    c.expect(fileSize(singLog) == 0, "sing-box log emptied");
    c.expect(fileSize(ownLog) == 0, "own log emptied");

    // Truncating must not create the file, so the size has to be -1 here and not 0.
    DeleteFileW(singLog.c_str());
    c.e.truncateSingLog();
    c.expect(fileSize(singLog) == -1, "a missing sing-box log is not created");
}

int runCases(const std::wstring& sourceDll) {
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, temp);
    Context c;
    // The process id gives each run its own folder, so two runs at the same time do not share a
    // DLL or logs.
    c.work = std::wstring(temp) + L"talvo-тест-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(c.work.c_str(), nullptr);
    CreateDirectoryW((c.work + L"\\lib_win").c_str(), nullptr);
    c.dllPath = c.work + L"\\lib_win\\talvovpn.dll";
    // The copy comes before the change of directory, because a relative path on the command line
    // is only right from the original one. FALSE lets the copy replace an existing file.
    if (!CopyFileW(sourceDll.c_str(), c.dllPath.c_str(), FALSE) ||
        !SetCurrentDirectoryW(c.work.c_str())) {
        std::printf("cannot prepare %s (error %lu)\n0 passed, 1 failed\n", utf8(c.work).c_str(),
                    GetLastError());
        return 1;
    }
    Library library{LoadLibraryW(c.dllPath.c_str()), {}};
    if (!library.module) {
        std::printf("cannot load %s (error %lu)\n0 passed, 1 failed\n", utf8(c.dllPath).c_str(),
                    GetLastError());
        return 1;
    }
    c.e = bind(library);
    int passed = 0;
    int failed = 0;
    if (!library.missing.empty()) {
        for (const std::string& name : library.missing) {
            std::printf("FAIL export missing: %s\n", name.c_str());
        }
        std::printf("0 passed, 1 failed\n");
        return 1;
    }

    // The cases run in this order in one process, with one loaded library and one registry, so
    // each has to leave the proxy off and its own values removed.
    const std::pair<const char*, std::function<void(Context&)>> cases[] = {
        {"proxy is set, read back and cleared", proxyIsSetReadBackAndCleared},
        {"CleanProxy turns off our own proxy", cleanProxyTurnsOffOurOwnProxy},
        {"a proxy of the user is left alone", aProxyOfTheUserIsLeftAlone},
        {"a bad port is an error and changes nothing", aBadPortIsAnErrorAndChangesNothing},
        {"StopSingBox ends the recorded cores", stopEndsTheRecordedCores},
        {"assigning what is no core is an error", assigningWhatIsNoCoreIsAnError},
        {"a killed client takes its cores with it", aKilledClientTakesItsCoresWithIt},
        {"the autorun value is removed", autorunValueIsRemoved},
        {"firewall exports answer and never crash", firewallAnswersNeverCrash},
        {"bad program paths are errors", badProgramPathsAreErrors},
        {"Cyrillic paths round trip", cyrillicPathsRoundTrip},
        {"logs are truncated", logsAreTruncated},
    };
    for (const auto& [name, run] : cases) {
        // The context is shared, so failures of the previous case have to be dropped first.
        c.failures.clear();
        run(c);
        if (c.failures.empty()) {
            ++passed;
            std::printf("PASS %s\n", name);
        } else {
            ++failed;
            std::printf("FAIL %s\n", name);
            for (const std::string& failure : c.failures) {
                std::printf("      %s\n", failure.c_str());
            }
        }
        // Redirected output is buffered; flushing after each case keeps the earlier results if a
        // later one crashes the process.
        std::fflush(stdout);
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}

int runClient(const std::wstring& dll) {
    Library library{LoadLibraryW(dll.c_str()), {}};
    if (!library.module) {
        std::printf("0 Error: cannot load the library\n");
        return 1;
    }
    const Exports e = bind(library);
    Started core = start(L"--core");
    const std::string answer = core.process ? assign(e, static_cast<std::int32_t>(core.id))
                                            : std::string("Error: no core");
    // If no core started, id is still 0 and the line reads "0 Error: no core", which the parent
    // parses in the same way.
    std::printf("%lu %s\n", core.id, answer.c_str());
    // Standard output is a pipe here and the process never returns, so without the flush the
    // parent would wait for this line forever.
    std::fflush(stdout);
    Sleep(INFINITE);
    return 0;
}

}  // namespace

int main() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    const std::wstring mode = count > 1 ? arguments[1] : L"";
    if (mode == L"--core") {
        Sleep(INFINITE);
        return 0;
    }
    if (mode == L"--client" && count > 2) {
        return runClient(arguments[2]);
    }
    if (count == 2) {
        return runCases(mode);
    }
    std::printf("usage: helper_library_test DLL\n");
    // Sets wrong usage apart from failed cases, which exit with 1.
    return 2;
}
