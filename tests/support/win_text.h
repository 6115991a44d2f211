/*
 * Each converter calls the Windows API twice, first without a buffer to learn the size, then to
 * fill a string of exactly that size.
 */
#pragma once

// Text between Windows' wide strings and the UTF-8 the test programs print.

#include <windows.h>

#include <string>

inline std::string narrow(const std::wstring &text) {
    // The explicit length keeps the terminator out of the count and carries embedded nulls
    // through.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string out(size_t(size > 0 ? size : 0), '\0');
    // Size is 0 for empty text and for a failed call alike, so both return an empty string.
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), out.data(), size, nullptr,
                            nullptr);
    return out;
}

inline std::wstring widened(const std::string &utf8) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), int(utf8.size()), nullptr, 0);
    // Counted in UTF-16 units, not bytes: the two bytes of "é" give 1.
    std::wstring out(size_t(size > 0 ? size : 0), L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), int(utf8.size()), out.data(), size);
    return out;
}
