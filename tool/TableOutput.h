#pragma once

// The output of a table of Unicode text: on a console through its Unicode
// output, elsewhere as UTF-8.

#include <windows.h>

#include <cwchar>

#include "OutputStream.h"

namespace skolvane {

// Where the table goes: a console (UTF-16 through its Unicode output), a
// file of the tool's own (UTF-8, every write checked), or the output
// stream (UTF-8). The first fault is kept; nothing is written after it.
class TableOutput {
public:
    explicit TableOutput(OutputStream& stream) : stream_(&stream), console_(stream.Console()) {}
    explicit TableOutput(HANDLE file) : file_(file) {}
    TableOutput(const TableOutput&) = delete;
    TableOutput& operator=(const TableOutput&) = delete;

    // The byte order mark by which readers tell UTF-8 from an ANSI code
    // page; a console shows text, not an encoding.
    void PutByteOrderMark() {
        if (console_ == nullptr) {
            Put(L"\xFEFF", 1);
        }
    }
    void Put(const wchar_t* text, size_t length) {
        for (size_t i = 0; i < length && fault_ == 0; ++i) {
            console_ != nullptr ? PutUnit(text[i]) : Encode(text[i]);
        }
    }
    void Put(const wchar_t* text) { Put(text, std::wcslen(text)); }
    void PutAscii(const char* text) {
        for (; *text != '\0'; ++text) {
            const wchar_t c = static_cast<unsigned char>(*text);
            Put(&c, 1);
        }
    }
    // Hands what is buffered on; a half of a surrogate pair left waiting
    // goes as the replacement character.
    void Flush() {
        if (high_ != 0) {
            const wchar_t high = high_;
            high_ = 0;
            EncodeCode(IsHighSurrogate(high) ? 0xFFFD : high);
        }
        if (console_ != nullptr) {
            FlushConsole();
        } else {
            FlushBytes();
        }
        if (stream_ != nullptr && fault_ == 0) {
            stream_->Flush();
        }
    }
    // The Win32 code of the first fault; 0 while there was none.
    DWORD Fault() const { return fault_; }

private:
    static constexpr size_t kUnits = 4096;
    static constexpr size_t kBytes = 16384;

    static bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
    static bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

    void PutUnit(wchar_t c) {
        if (unitCount_ == kUnits) {
            FlushConsole();
        }
        wideUnits_[unitCount_++] = c;
    }

    // UTF-16 to UTF-8. A surrogate without its other half is no character
    // and has no UTF-8 form: it goes as the replacement character.
    void Encode(wchar_t c) {
        if (high_ != 0) {
            const wchar_t high = high_;
            high_ = 0;
            if (IsLowSurrogate(c)) {
                EncodeCode(0x10000 + ((static_cast<unsigned long>(high) - 0xD800) << 10) + (c - 0xDC00));
                return;
            }
            EncodeCode(0xFFFD);
        }
        if (IsHighSurrogate(c)) {
            high_ = c;
            return;
        }
        EncodeCode(IsLowSurrogate(c) ? 0xFFFD : c);
    }
    void EncodeCode(unsigned long code) {
        if (byteCount_ + 4 > kBytes) {
            FlushBytes();
        }
        char* out = utf8Bytes_ + byteCount_;
        if (code < 0x80) {
            out[0] = static_cast<char>(code);
            byteCount_ += 1;
        } else if (code < 0x800) {
            out[0] = static_cast<char>(0xC0 | (code >> 6));
            out[1] = static_cast<char>(0x80 | (code & 0x3F));
            byteCount_ += 2;
        } else if (code < 0x10000) {
            out[0] = static_cast<char>(0xE0 | (code >> 12));
            out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out[2] = static_cast<char>(0x80 | (code & 0x3F));
            byteCount_ += 3;
        } else {
            out[0] = static_cast<char>(0xF0 | (code >> 18));
            out[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out[3] = static_cast<char>(0x80 | (code & 0x3F));
            byteCount_ += 4;
        }
    }

    void FlushBytes() {
        const size_t size = byteCount_;
        byteCount_ = 0;
        if (size == 0 || fault_ != 0) {
            return;
        }
        if (stream_ != nullptr) {
            if (!stream_->Write(utf8Bytes_, size)) {
                fault_ = ERROR_WRITE_FAULT;
            }
            return;
        }
        DWORD written = 0;
        if (!WriteFile(file_, utf8Bytes_, static_cast<DWORD>(size), &written, nullptr)) {
            fault_ = GetLastError() != 0 ? GetLastError() : ERROR_WRITE_FAULT;
        } else if (written != size) {
            // A write that took part of the bytes (a disk that filled).
            fault_ = ERROR_DISK_FULL;
        }
    }

    void FlushConsole() {
        size_t at = 0;
        while (at < unitCount_ && fault_ == 0) {
            DWORD written = 0;
            if (!WriteConsoleW(console_, wideUnits_ + at, static_cast<DWORD>(unitCount_ - at), &written, nullptr) ||
                written == 0) {
                fault_ = ERROR_WRITE_FAULT;
            }
            at += written;
        }
        unitCount_ = 0;
    }

    OutputStream* stream_ = nullptr;
    HANDLE console_ = nullptr;
    HANDLE file_ = nullptr;
    DWORD fault_ = 0;
    wchar_t high_ = 0;  // a high surrogate waiting for its low half
    wchar_t wideUnits_[kUnits] = {};
    size_t unitCount_ = 0;
    char utf8Bytes_[kBytes] = {};
    size_t byteCount_ = 0;
};

}  // namespace skolvane
