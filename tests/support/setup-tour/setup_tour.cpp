// Walks a new user's first minutes through the real setup program, page by page, as a user
// clicking Next would, and photographs each page and the program's first start: the language
// box, the welcome, licence, folder and components pages, the finish page, and the program's
// window right after the finish page started it. Each page is also checked for what it must say
// (the language chosen, our own words, the FFmpeg component ticked), and the program's first
// start for finding FFmpeg: it runs the bundled ffmpeg.exe and its status line is not the red
// not-found message (UI Automation, which would read the text itself, finds no elements of a Qt
// window under Wine 8).
// Used by tools/windows/test-installer.sh under Wine; plain Win32.
//
//   setup-tour <setup.exe> <sk|en> <folder for the pictures> <version>
//
// Prints "ok ..." and "FAIL ..." lines; the pictures are 24-bit BMP files named
// <n>-<page>.bmp. Exit status 0 when every check passed.

#include "../win_text.h"

#include <windows.h>
#include <commctrl.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

namespace {

int g_failures = 0;

void check(bool ok, const std::string &what) {
    std::printf("%s %s\n", ok ? "ok" : "FAIL", what.c_str());
    std::fflush(stdout);
    if (!ok)
        ++g_failures;
}

bool wait_until(const std::function<bool()> &condition, DWORD timeout_ms) {
    const ULONGLONG end = GetTickCount64() + timeout_ms;
    for (;;) {
        if (condition())
            return true;
        if (GetTickCount64() >= end)
            return false;
        Sleep(100);
    }
}

std::wstring text_of(HWND hwnd) {
    wchar_t buffer[4096] = {};
    DWORD_PTR copied = 0;
    // Across processes the system carries WM_GETTEXT's buffer; a hung page must not hang us.
    SendMessageTimeoutW(hwnd, WM_GETTEXT, 4095, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG,
                        5000, &copied);
    return buffer;
}

std::wstring class_of(HWND hwnd) {
    wchar_t buffer[256] = {};
    GetClassNameW(hwnd, buffer, 255);
    return buffer;
}

// Visible top-level windows of one process.
std::vector<HWND> windows_of(DWORD pid) {
    struct Search {
        DWORD pid;
        std::vector<HWND> found;
    } search{pid, {}};
    EnumWindows(
        [](HWND hwnd, LPARAM param) -> BOOL {
            auto *s = reinterpret_cast<Search *>(param);
            DWORD owner = 0;
            GetWindowThreadProcessId(hwnd, &owner);
            if (owner == s->pid && IsWindowVisible(hwnd))
                s->found.push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND window_titled(const std::wstring &title) {
    HWND found = nullptr;
    struct Search {
        const std::wstring *title;
        HWND *found;
    } search{&title, &found};
    EnumWindows(
        [](HWND hwnd, LPARAM param) -> BOOL {
            auto *s = reinterpret_cast<Search *>(param);
            wchar_t buffer[512] = {};
            GetWindowTextW(hwnd, buffer, 511);
            if (IsWindowVisible(hwnd) && *s->title == buffer) {
                *s->found = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return found;
}

// Every visible window inside `parent`, at any depth.
std::vector<HWND> visible_descendants(HWND parent) {
    std::vector<HWND> found;
    EnumChildWindows(
        parent,
        [](HWND hwnd, LPARAM param) -> BOOL {
            if (IsWindowVisible(hwnd))
                reinterpret_cast<std::vector<HWND> *>(param)->push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// ---- pictures ----

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> bgr; // bottom-up rows of 24-bit pixels, 4-byte aligned
    bool operator==(const Picture &) const = default;
};

// What the screen shows inside the window's rectangle.
Picture capture(HWND hwnd) {
    Picture picture;
    RECT rect{};
    if (!GetWindowRect(hwnd, &rect))
        return picture;
    picture.width = rect.right - rect.left;
    picture.height = rect.bottom - rect.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, picture.width, picture.height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, picture.width, picture.height, screen, rect.left, rect.top,
           SRCCOPY | CAPTUREBLT);
    SelectObject(memory, old);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = picture.width;
    info.bmiHeader.biHeight = picture.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    const int stride = ((picture.width * 3 + 3) / 4) * 4;
    picture.bgr.resize(size_t(stride) * size_t(picture.height));
    GetDIBits(memory, bitmap, 0, UINT(picture.height), picture.bgr.data(), &info, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return picture;
}

// Whether anything is drawn: a window not yet painted shows one colour (black under Wine).
bool painted(const Picture &picture) {
    for (size_t i = 3; i + 2 < picture.bgr.size(); i += 3)
        if (picture.bgr[i] != picture.bgr[0] || picture.bgr[i + 1] != picture.bgr[1] ||
            picture.bgr[i + 2] != picture.bgr[2])
            return true;
    return false;
}

// The window as it settled: painted, and two pictures a moment apart the same.
Picture settled(HWND hwnd) {
    Picture last = capture(hwnd);
    for (int i = 0; i < 80; ++i) {
        Sleep(250);
        Picture now = capture(hwnd);
        if (now == last && painted(now))
            return now;
        last = std::move(now);
    }
    return last;
}

bool save_bmp(const Picture &picture, const std::wstring &path) {
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = picture.width;
    header.biHeight = picture.height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    header.biSizeImage = DWORD(picture.bgr.size());
    file.bfType = 0x4D42; // "BM"
    file.bfOffBits = sizeof file + sizeof header;
    file.bfSize = file.bfOffBits + header.biSizeImage;
    FILE *out = _wfopen(path.c_str(), L"wb");
    if (!out)
        return false;
    const bool ok =
        std::fwrite(&file, sizeof file, 1, out) == 1 &&
        std::fwrite(&header, sizeof header, 1, out) == 1 &&
        std::fwrite(picture.bgr.data(), 1, picture.bgr.size(), out) == picture.bgr.size();
    return std::fclose(out) == 0 && ok;
}

// ---- the setup's pages ----

enum class Page { Unknown, Welcome, Licence, Folder, Components, Installing, Finish };

const char *page_name(Page page) {
    switch (page) {
    case Page::Welcome:
        return "welcome";
    case Page::Licence:
        return "licence";
    case Page::Folder:
        return "folder";
    case Page::Components:
        return "components";
    case Page::Installing:
        return "installing";
    case Page::Finish:
        return "finish";
    default:
        return "unknown";
    }
}

bool is_checkbox(HWND hwnd) {
    const LONG_PTR type = GetWindowLongPtrW(hwnd, GWL_STYLE) & BS_TYPEMASK;
    return class_of(hwnd) == L"Button" && (type == BS_AUTOCHECKBOX || type == BS_CHECKBOX);
}

bool is_picture(HWND hwnd) {
    return class_of(hwnd) == L"Static" &&
           (GetWindowLongPtrW(hwnd, GWL_STYLE) & SS_TYPEMASK) == SS_BITMAP;
}

bool is_rich_edit(HWND hwnd) {
    wchar_t kind[256] = {};
    GetClassNameW(hwnd, kind, 255);
    return _wcsnicmp(kind, L"RichEdit", 8) == 0;
}

// Which page the setup's window shows, told by its controls: the welcome and finish pages by
// their picture (the finish page also by its "start the program" box), the others by the one
// kind of control only they have.
Page current_page(HWND setup) {
    bool picture = false, checkbox = false;
    for (HWND child : visible_descendants(setup)) {
        const std::wstring kind = class_of(child);
        if (is_rich_edit(child))
            return Page::Licence;
        if (kind == L"SysTreeView32")
            return Page::Components;
        if (kind == L"msctls_progress32")
            return Page::Installing;
        if (GetDlgCtrlID(child) == 1019 && kind == L"Edit") // the folder field
            return Page::Folder;
        picture = picture || is_picture(child);
        checkbox = checkbox || is_checkbox(child);
    }
    if (picture)
        return checkbox ? Page::Finish : Page::Welcome;
    return Page::Unknown;
}

// The texts of the page's static controls, joined.
std::wstring page_texts(HWND setup) {
    std::wstring all;
    for (HWND child : visible_descendants(setup))
        if (class_of(child) == L"Static" || class_of(child) == L"Button")
            all += text_of(child) + L"\n";
    return all;
}

void click(HWND button) {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(button, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 10000, &result);
}

struct Tour {
    std::wstring folder;
    int shots = 0;

    void photograph(HWND hwnd, const std::string &name) {
        ++shots;
        const Picture picture = settled(hwnd);
        wchar_t number[8];
        swprintf(number, 8, L"%d", shots);
        const std::wstring path =
            folder + L"\\" + number + L"-" + std::wstring(name.begin(), name.end()) + L".bmp";
        check(save_bmp(picture, path), "photographed the " + name + " (" +
                                           std::to_string(picture.width) + "x" +
                                           std::to_string(picture.height) + ")");
    }
};

// ---- the program's first start ----

// What a process runs, as a full path; empty when it cannot be asked (it has ended).
std::wstring image_of(DWORD pid) {
    std::wstring path;
    if (HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)) {
        wchar_t buffer[MAX_PATH * 2] = {};
        DWORD size = MAX_PATH * 2;
        if (QueryFullProcessImageNameW(process, 0, buffer, &size))
            path.assign(buffer, size);
        CloseHandle(process);
    }
    return path;
}

// The program as it starts, and every FFmpeg it runs meanwhile (its probes take a second or two
// each, so a look every few hundredths of a second sees them all).
struct FirstStart {
    DWORD program = 0;
    std::vector<std::wstring> ffmpeg_images;

    void look() {
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        if (snapshot == INVALID_HANDLE_VALUE)
            return;
        std::vector<PROCESSENTRY32W> entries;
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof entry;
        for (BOOL more = Process32FirstW(snapshot, &entry); more;
             more = Process32NextW(snapshot, &entry))
            entries.push_back(entry);
        CloseHandle(snapshot);
        for (const PROCESSENTRY32W &e : entries)
            if (_wcsicmp(e.szExeFile, L"orvimet-screen-recorder.exe") == 0)
                program = e.th32ProcessID;
        for (const PROCESSENTRY32W &e : entries) {
            if (!program || e.th32ParentProcessID != program ||
                _wcsicmp(e.szExeFile, L"ffmpeg.exe") != 0)
                continue;
            const std::wstring image = image_of(e.th32ProcessID);
            bool known = false;
            for (const std::wstring &seen : ffmpeg_images)
                known = known || _wcsicmp(seen.c_str(), image.c_str()) == 0;
            if (!image.empty() && !known)
                ffmpeg_images.push_back(image);
        }
    }
};

// Pixels of the status line that are red: the not-found message is (#C62828), "Pripravené." is
// not. The status line stands right of the record button, whose face is #D32F2F, in the
// button's rows.
int red_status_pixels(const Picture &picture, std::string &where) {
    const int stride = ((picture.width * 3 + 3) / 4) * 4;
    const auto pixel = [&](int x, int y) {
        return &picture.bgr[size_t(picture.height - 1 - y) * size_t(stride) + size_t(x) * 3];
    };
    int left = picture.width, right = -1, top = picture.height, bottom = -1;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const unsigned char *p = pixel(x, y);
            if (p[2] == 0xD3 && p[1] == 0x2F && p[0] == 0x2F) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    if (right < 0) {
        where = "no record button found";
        return -1;
    }
    where = "right of the record button at " + std::to_string(left) + "," + std::to_string(top) +
            "-" + std::to_string(right) + "," + std::to_string(bottom);
    int red = 0;
    for (int y = top; y <= bottom; ++y)
        for (int x = right + 8; x < picture.width; ++x) {
            const unsigned char *p = pixel(x, y);
            if (p[2] >= 150 && p[1] <= 100 && p[0] <= 100)
                ++red;
        }
    return red;
}

// Where the setup installed the program, as it recorded it for Apps & features.
std::wstring install_location() {
    wchar_t buffer[MAX_PATH * 2] = {};
    DWORD size = sizeof buffer;
    RegGetValueW(HKEY_CURRENT_USER,
                 L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OrvimetScreenRecorder",
                 L"InstallLocation", RRF_RT_REG_SZ, nullptr, buffer, &size);
    return buffer;
}

int run(const std::wstring &setup_exe, const std::string &language, const std::wstring &folder,
        const std::wstring &version) {
    const bool slovak = language == "sk";
    Tour tour{folder};
    const std::wstring app = L"Orvimet Screen Recorder";

    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION setup{};
    std::wstring command = L"\"" + setup_exe + L"\"";
    if (!CreateProcessW(setup_exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &si, &setup)) {
        check(false, "the setup program starts");
        return 1;
    }
    CloseHandle(setup.hThread);

    // The language box: the same for everyone, with the display language preselected.
    HWND box = nullptr;
    check(wait_until([&] { return (box = window_titled(L"Jazyk inštalácie / Setup language")); },
                     120000),
          "the language box is shown");
    if (!box)
        return 1;
    tour.photograph(box, "language");
    HWND combo = FindWindowExW(box, nullptr, L"ComboBox", nullptr);
    DWORD_PTR result = 0;
    SendMessageTimeoutW(combo, CB_SELECTSTRING, WPARAM(-1),
                        reinterpret_cast<LPARAM>(slovak ? L"Sloven" : L"English"), SMTO_ABORTIFHUNG,
                        5000, &result);
    check(LRESULT(result) != CB_ERR,
          "the language box offers " + std::string(slovak ? "Slovenčina" : "English"));
    click(GetDlgItem(box, IDOK));

    // The wizard: its one visible dialog window.
    HWND wizard = nullptr;
    check(wait_until(
              [&] {
                  for (HWND hwnd : windows_of(setup.dwProcessId))
                      if (hwnd != box && class_of(hwnd) == L"#32770" && IsWindow(hwnd) &&
                          current_page(hwnd) != Page::Unknown)
                          return (wizard = hwnd) != nullptr;
                  return false;
              },
              60000),
          "the setup's window is shown");
    if (!wizard)
        return 1;

    const std::vector<Page> pages{Page::Welcome,    Page::Licence,    Page::Folder,
                                  Page::Components, Page::Installing, Page::Finish};
    for (Page page : pages) {
        Page shown = Page::Unknown;
        // The installing page may pass too quickly to be seen; the finish page follows it.
        const bool reached = wait_until(
            [&] {
                shown = current_page(wizard);
                return shown == page || (page == Page::Installing && shown == Page::Finish);
            },
            page == Page::Installing ? 30000 : 60000);
        check(reached,
              std::string("the ") + page_name(page) + " page is shown (" + page_name(shown) + ")");
        if (!reached)
            break;
        if (shown != page)
            continue;
        const std::wstring texts = page_texts(wizard);
        switch (page) {
        case Page::Welcome:
            check(texts.find(app + L" " + version) != std::wstring::npos,
                  "the welcome page names the program and its version");
            check(texts.find(slovak ? L"Táto inštalácia nainštaluje" : L"This setup installs") !=
                      std::wstring::npos,
                  "the welcome page speaks our words in the language chosen");
            check(texts.find(L"reboot") == std::wstring::npos &&
                      texts.find(L"reštart") == std::wstring::npos,
                  "the welcome page says nothing of closing applications or restarting");
            break;
        case Page::Licence: {
            std::wstring licence;
            for (HWND child : visible_descendants(wizard))
                if (is_rich_edit(child))
                    licence = text_of(child);
            check(licence.find(L"MIT License") != std::wstring::npos &&
                      licence.find(L"Copyright (c) 2026 Orvimet") != std::wstring::npos,
                  "the licence page shows the program's MIT licence");
            check(!slovak || licence.find(L"sa šíri pod licenciou MIT") != std::wstring::npos,
                  "in Slovak with a word on which text holds");
            break;
        }
        case Page::Components: {
            HWND tree = nullptr;
            for (HWND child : visible_descendants(wizard))
                if (class_of(child) == L"SysTreeView32")
                    tree = child;
            // The program (always installed), the bundled FFmpeg, the desktop shortcut and the
            // start with Windows, in this order; state image 2 is a ticked box, 1 an empty one.
            std::vector<UINT> states;
            for (HTREEITEM item = tree ? TreeView_GetRoot(tree) : nullptr; item;
                 item = TreeView_GetNextSibling(tree, item))
                states.push_back(TreeView_GetItemState(tree, item, TVIS_STATEIMAGEMASK) >> 12);
            std::string shown_states;
            for (UINT state : states) {
                if (!shown_states.empty())
                    shown_states += ' ';
                shown_states += std::to_string(state);
            }
            check(states.size() == 4 && states[1] == 2 && states[2] == 1 && states[3] == 1,
                  "FFmpeg is ticked, the desktop shortcut and the start with Windows are not "
                  "(state images " +
                      shown_states + ")");
            break;
        }
        case Page::Finish: {
            check(texts.find(slovak ? L"pripravený nahrávať" : L"ready to record") !=
                      std::wstring::npos,
                  "the finish page says the program is ready to record, in the language chosen");
            bool run_ticked = false;
            for (HWND child : visible_descendants(wizard))
                if (is_checkbox(child))
                    run_ticked = SendMessageW(child, BM_GETCHECK, 0, 0) == BST_CHECKED;
            check(run_ticked, "the finish page offers to start the program, ticked");
            break;
        }
        default:
            break;
        }
        tour.photograph(wizard, page_name(page));
        if (page != Page::Installing)
            click(GetDlgItem(wizard, 1)); // Next, Install or Finish
    }
    // The finish page starts the program: its first start, watched from the click on.
    FirstStart first;
    HWND program = nullptr;
    const std::wstring title = app + L" " + version;
    const ULONGLONG give_up = GetTickCount64() + 180000;
    while (!(program = window_titled(title)) && GetTickCount64() < give_up) {
        first.look();
        Sleep(30);
    }
    check(program != nullptr, "the finish page started the program");
    check(WaitForSingleObject(setup.hProcess, 60000) == WAIT_OBJECT_0, "the setup program ends");
    CloseHandle(setup.hProcess);
    if (!program)
        return 1;
    const Picture shown = settled(program);
    first.look();

    // A new user's first start: FFmpeg found where the setup put it, and the status line says
    // so ("Pripravené.", not the red "FFmpeg sa nenašiel").
    const std::wstring bundled = install_location() + L"\\ffmpeg\\bin\\ffmpeg.exe";
    bool all_bundled = !first.ffmpeg_images.empty();
    std::wstring ran;
    for (const std::wstring &image : first.ffmpeg_images) {
        all_bundled = all_bundled && _wcsicmp(image.c_str(), bundled.c_str()) == 0;
        if (!ran.empty())
            ran += L", ";
        ran += image;
    }
    check(all_bundled, "the first start runs the bundled FFmpeg " + narrow(bundled) +
                           " (ran: " + narrow(ran.empty() ? L"none" : ran) + ")");
    std::string where;
    const int red = red_status_pixels(shown, where);
    check(red == 0, "the status line is not the red \"FFmpeg sa nenašiel\" (" +
                        std::to_string(red) + " red pixels " + where + ")");
    ++tour.shots;
    wchar_t number[8];
    swprintf(number, 8, L"%d", tour.shots);
    check(save_bmp(shown, folder + L"\\" + number + L"-first-start.bmp"),
          "photographed the first start");

    DWORD pid = 0;
    GetWindowThreadProcessId(program, &pid);
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    PostMessageW(program, WM_CLOSE, 0, 0);
    DWORD code = 1;
    const bool ended = process && WaitForSingleObject(process, 60000) == WAIT_OBJECT_0 &&
                       GetExitCodeProcess(process, &code);
    check(ended && code == 0, "the program ends with status 0 when its window is closed");
    if (process)
        CloseHandle(process);
    return g_failures == 0 ? 0 : 1;
}

} // namespace

int wmain(int argc, wchar_t **argv) {
    if (argc != 5 || (std::wcscmp(argv[2], L"sk") != 0 && std::wcscmp(argv[2], L"en") != 0)) {
        std::fprintf(stderr, "usage: setup-tour <setup.exe> <sk|en> <folder> <version>\n");
        return 2;
    }
    // Pictures in the screen's own pixels, at any display scaling.
    SetProcessDPIAware();
    return run(argv[1], narrow(argv[2]), argv[3], argv[4]);
}
