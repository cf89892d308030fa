#pragma once

// The byte stream that stands for the structured-storage IStream at the client's interface
// (request and response bodies): Stat, Read, Write, SetSize and Seek, with a
// memory and a file implementation. Results are error codes: 0 for success, else an errno value.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace corvina {

enum TSeekOrigin : std::uint8_t { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class IByteStream {
public:
    virtual ~IByteStream() = default;

    // The stream's size in bytes (IStream::Stat). A stream that cannot report it returns an error.
    virtual int Stat(std::int64_t& size) = 0;
    // Reads up to Count bytes from the current position; Read is the number read (0 at the end).
    virtual int Read(void* buffer, std::size_t count, std::size_t& readCount) = 0;
    // Writes Count bytes at the current position; Written is the number written.
    virtual int Write(const void* buffer, std::size_t count, std::size_t& written) = 0;
    // Sets the size; the position stays where it was.
    virtual int SetSize(std::int64_t size) = 0;
    // Moves the position; NewPosition (when given) receives the new position.
    virtual int Seek(std::int64_t offset, TSeekOrigin origin, std::int64_t* newPosition) = 0;
};

using IByteStreamPtr = std::shared_ptr<IByteStream>;

// A stream over a growable block of memory.
class TMemoryStream final : public IByteStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string data) : FData(std::move(data)) {}

    int Stat(std::int64_t& size) override;
    int Read(void* buffer, std::size_t count, std::size_t& readCount) override;
    int Write(const void* buffer, std::size_t count, std::size_t& written) override;
    int SetSize(std::int64_t size) override;
    int Seek(std::int64_t offset, TSeekOrigin origin, std::int64_t* newPosition) override;

    const std::string& Data() const { return FData; }
    std::int64_t Position() const { return FPosition; }

private:
    std::string FData;
    std::int64_t FPosition = 0;
};

// A stream over a file (POSIX descriptor). Open reports the errno of a failed open.
class TFileStream final : public IByteStream {
public:
    enum TMode : std::uint8_t {
        fmOpenRead,      // existing file, read only
        fmOpenReadWrite, // existing file, read and write
        fmCreate,        // created or truncated, read and write
        fmOpenOrCreate,  // opened or created, not truncated, read and write
    };

    TFileStream() = default;
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    int Open(const std::string& fileName, TMode mode);
    void Close();
    bool IsOpen() const { return FFd >= 0; }
    int Handle() const { return FFd; }

    int Stat(std::int64_t& size) override;
    int Read(void* buffer, std::size_t count, std::size_t& readCount) override;
    int Write(const void* buffer, std::size_t count, std::size_t& written) override;
    int SetSize(std::int64_t size) override;
    int Seek(std::int64_t offset, TSeekOrigin origin, std::int64_t* newPosition) override;

private:
    int FFd = -1;
};

} // namespace corvina
