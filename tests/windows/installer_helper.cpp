// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// What the Wine installer test (wine_installer.sh) needs done on the Windows
// side, as Windows itself does it:
//   installer_helper hold FILE READY
//       holds FILE open for reading, sharing only reading, as a program that
//       has it loaded or open does (Windows then refuses to open it for
//       writing or to delete it); writes READY once it holds it, and lets
//       it go and ends once READY is removed (or after ten minutes);
//   installer_helper run "COMMAND LINE"
//       runs a command line as Windows runs a registered one (CreateProcess,
//       the program's name quoted in it), waits for it and ends with its
//       exit code;
//   installer_helper icon "FILE,INDEX"
//       loads the icon a registered DisplayIcon names, as Explorer does, and
//       prints the sizes of its large and small image;
//   installer_helper version FILE
//       prints the version information Explorer shows for FILE, a line
//       "NAME=VALUE" for each of its names that both the program and the
//       installer give;
//   installer_helper sddl "ACCESS LIST"
//       reads an access list in its text form (SDDL) as Windows reads it,
//       and prints what it says: "owner NAME", "protected" if it inherits
//       nothing from the folder above, then a line "allow|deny NAME MASK
//       INHERITANCE" for each entry, the names as Windows names them.
// Ends with exit code 100 when Windows refuses what it asks.
#include <windows.h>
#include <sddl.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

constexpr int HelperFailed = 100;

int Hold(const wchar_t *AFile, const wchar_t *AReady)
{
    const HANDLE file = CreateFileW(AFile, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "cannot open %ls: error %lu\n", AFile, GetLastError());
        return HelperFailed;
    }
    const HANDLE ready = CreateFileW(AReady, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (ready == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "cannot write %ls: error %lu\n", AReady, GetLastError());
        return HelperFailed;
    }
    CloseHandle(ready);
    // A test that dies leaves no file held for long.
    const ULONGLONG deadline = GetTickCount64() + 10 * 60 * 1000;
    while (GetFileAttributesW(AReady) != INVALID_FILE_ATTRIBUTES && GetTickCount64() < deadline) {
        Sleep(10);
    }
    CloseHandle(file);
    return 0;
}

int Run(const wchar_t *ACommandLine)
{
    std::wstring commandLine = ACommandLine;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        std::fprintf(stderr, "cannot run %ls: error %lu\n", ACommandLine, GetLastError());
        return HelperFailed;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = HelperFailed;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

int Icon(const wchar_t *ALocation)
{
    const std::wstring location = ALocation;
    const auto comma = location.rfind(L',');
    const std::wstring file = comma == std::wstring::npos ? location : location.substr(0, comma);
    const int index = comma == std::wstring::npos ? 0 : std::wcstol(location.c_str() + comma + 1, nullptr, 10);
    HICON large = nullptr;
    HICON small = nullptr;
    if (ExtractIconExW(file.c_str(), index, &large, &small, 1) == 0 || !large || !small) {
        std::fprintf(stderr, "no icon in %ls\n", ALocation);
        return HelperFailed;
    }
    for (const HICON icon : {large, small}) {
        ICONINFO info{};
        BITMAP bitmap{};
        if (!GetIconInfo(icon, &info) || !GetObjectW(info.hbmMask, sizeof bitmap, &bitmap)) {
            return HelperFailed;
        }
        // Without a colour bitmap the mask holds the image and its mask, one
        // above the other.
        std::printf("%ldx%ld\n", bitmap.bmWidth, info.hbmColor ? bitmap.bmHeight : bitmap.bmHeight / 2);
        DeleteObject(info.hbmMask);
        if (info.hbmColor) {
            DeleteObject(info.hbmColor);
        }
        DestroyIcon(icon);
    }
    return 0;
}

int VersionInfo(const wchar_t *AFile)
{
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(AFile, &handle);
    std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
    if (size == 0 || !GetFileVersionInfoW(AFile, 0, size, data.data())) {
        std::fprintf(stderr, "no version information in %ls\n", AFile);
        return HelperFailed;
    }
    struct TTranslation
    {
        WORD Language;
        WORD CodePage;
    } *translation = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void **>(&translation), &length)
        || length < sizeof *translation) {
        std::fprintf(stderr, "no translation in the version information of %ls\n", AFile);
        return HelperFailed;
    }
    for (const wchar_t *name :
         {L"ProductName", L"CompanyName", L"FileDescription", L"FileVersion", L"ProductVersion", L"LegalCopyright"}) {
        wchar_t path[128];
        std::swprintf(path, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translation->Language, translation->CodePage,
                      name);
        wchar_t *value = nullptr;
        UINT valueLength = 0;
        if (VerQueryValueW(data.data(), path, reinterpret_cast<void **>(&value), &valueLength) && valueLength > 0) {
            std::printf("%ls=%ls\n", name, value);
        } else {
            std::printf("%ls is missing\n", name);
        }
    }
    return 0;
}

std::wstring AccountName(PSID ASid)
{
    wchar_t name[256];
    wchar_t domain[256];
    DWORD nameSize = 256;
    DWORD domainSize = 256;
    SID_NAME_USE use;
    if (!LookupAccountSidW(nullptr, ASid, name, &nameSize, domain, &domainSize, &use)) {
        return L"?";
    }
    return name;
}

int AccessList(const wchar_t *AText)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(AText, SDDL_REVISION_1, &descriptor, nullptr)) {
        std::fprintf(stderr, "not an access list: %ls (error %lu)\n", AText, GetLastError());
        return HelperFailed;
    }
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) && owner) {
        std::printf("owner %ls\n", AccountName(owner).c_str());
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (GetSecurityDescriptorControl(descriptor, &control, &revision) && (control & SE_DACL_PROTECTED)) {
        std::printf("protected\n");
    }
    BOOL present = FALSE;
    PACL list = nullptr;
    if (GetSecurityDescriptorDacl(descriptor, &present, &list, &defaulted) && present && list) {
        for (DWORD i = 0; i < list->AceCount; ++i) {
            void *entry = nullptr;
            if (!GetAce(list, i, &entry)) {
                continue;
            }
            const auto *header = static_cast<const ACE_HEADER *>(entry);
            // Allowed and denied entries share their layout: the mask, then the SID.
            const auto *allowed = static_cast<const ACCESS_ALLOWED_ACE *>(entry);
            const char *kind = header->AceType == ACCESS_ALLOWED_ACE_TYPE ? "allow"
                : header->AceType == ACCESS_DENIED_ACE_TYPE               ? "deny"
                                                                          : "other";
            std::string inheritance;
            if (header->AceFlags & OBJECT_INHERIT_ACE) {
                inheritance += "files,";
            }
            if (header->AceFlags & CONTAINER_INHERIT_ACE) {
                inheritance += "folders,";
            }
            if (header->AceFlags & INHERIT_ONLY_ACE) {
                inheritance += "inherit-only,";
            }
            inheritance = inheritance.empty() ? "none" : inheritance.substr(0, inheritance.size() - 1);
            std::printf("%s %ls 0x%lx %s\n", kind, AccountName(const_cast<DWORD *>(&allowed->SidStart)).c_str(),
                        allowed->Mask, inheritance.c_str());
        }
    }
    LocalFree(descriptor);
    return 0;
}

} // namespace

int main()
{
    int count = 0;
    wchar_t **arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments) {
        return HelperFailed;
    }
    const std::wstring what = count > 1 ? arguments[1] : L"";
    if (what == L"hold" && count == 4) {
        return Hold(arguments[2], arguments[3]);
    }
    if (what == L"run" && count == 3) {
        return Run(arguments[2]);
    }
    if (what == L"icon" && count == 3) {
        return Icon(arguments[2]);
    }
    if (what == L"version" && count == 3) {
        return VersionInfo(arguments[2]);
    }
    if (what == L"sddl" && count == 3) {
        return AccessList(arguments[2]);
    }
    std::fprintf(stderr,
                 "usage: installer_helper hold FILE READY | run \"COMMAND LINE\" | icon \"FILE,INDEX\" | "
                 "version FILE | sddl \"ACCESS LIST\"\n");
    return HelperFailed;
}
