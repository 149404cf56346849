#pragma once

#include "firmware/ReadOnlyFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace quelvar {

// Reads the whole file at `path` into `text`, byte for byte, up to its first NUL byte.
// Neither name nor extension matters. False, with `text` unchanged, when the file cannot
// be opened, names a folder, cannot be read, is too large to hold in memory, or changed
// while it was read; `error`, when given, then receives why: the system's error of the
// open or the read, or one of SystemErrors' kIsFolder for a folder, kOutOfMemory or
// kFileTooLarge for a file too large to hold, kFileChanged for a file that changed. It is
// left alone on success.
bool ReadFirmwareFile(const std::string& path, std::string& text, int* error = nullptr);

// A firmware file read piece by piece, so that its reader can stop once the rest of the
// file cannot matter any more. What it reads is what ReadFirmwareFile reads. A read that
// reaches the end of the text fails with SystemErrors::kFileChanged when the file's length
// or modification time is no longer what it was at Open (ReadOnlyFile::Unchanged): another
// program wrote it meanwhile, and any part of what was read may be half-written. A reader
// that stops before the end checks nothing: what it read decided the outcome.
class FirmwareFileReader {
public:
    // False, with the system's error in `error`, when the file cannot be opened or names a
    // folder (SystemErrors::kIsFolder).
    bool Open(const std::string& path, int& error);

    // The file's length when it was opened: the text is never longer.
    std::size_t Length() const { return m_length; }

    // Appends the next piece of the file text to `text`. The first call reserves room in
    // `text` for the whole file, so that `text` never moves in memory while it grows. True
    // while more may follow; false once nothing more will come: the text is whole (the end
    // of the file, or its first NUL byte, was reached; `error` is 0), or reading failed
    // (`error` holds the system's error; kOutOfMemory or kFileTooLarge for a file too large
    // to hold; kFileChanged).
    bool ReadMore(std::string& text, int& error);

    // Sets room aside in `text` for `extra` more bytes and the rest of the file, as the first
    // ReadMore does, so that `text` does not move while it grows to hold them. False, with
    // kOutOfMemory or kFileTooLarge in `error`, when there is not room enough.
    bool ReserveRoom(std::string& text, std::size_t extra, int& error);

    // From now on ReadMore keeps NUL bytes and what follows them: for files that are not
    // text.
    void KeepNulBytes() { m_endAtNul = false; }

    // Reads the next piece of the file into `piece`, replacing what it held, byte for byte
    // (NUL bytes too), without setting room aside for the whole file. True while more may
    // follow; false at the end of the file, or when reading failed (`error` then holds the
    // system's error, or kFileChanged; it is 0 otherwise).
    bool ReadPiece(std::string& piece, int& error);

private:
    // The end of the text was reached: closes the file, and fails with kFileChanged when it
    // changed since Open. Always false: nothing more follows.
    bool Finish(int& error);

    // Reads up to `size` bytes into `into`: how many came, or -1 when reading failed
    // (`error`); `fileEnded` is set when the file ended before `size` bytes.
    std::int64_t ReadUpTo(char* into, std::size_t size, bool& fileEnded, int& error);

    ReadOnlyFile m_file;
    std::size_t m_length = 0;
    std::size_t m_left = 0; // bytes of the file not read yet
    bool m_roomReserved = false;
    bool m_endAtNul = true;
};

} // namespace quelvar
