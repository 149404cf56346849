/*
 * Reads and checks a firmware file, then writes its upload records one a line to a file or the
 * standard output. The records pass from ForEachRecord through RecordWriter, which batches them,
 * to the chosen destination. The batch must be flushed before the file is committed, and any
 * failure along the way gives the failure exit code.
 */
#include "cli/ConvertCommand.h"

#include "cli/CheckCommand.h"
#include "cli/ExitCode.h"
#include "cli/OutputFile.h"
#include "firmware/SRecordMaker.h"

#include <functional>
#include <string_view>

namespace quelvar::cli {

namespace {

// Hands every record of the upload of `content`, in order, to `take`.
void ForEachRecord(const FirmwareContent& content, const std::string& path,
                   const std::function<void(std::string_view)>& take) {
    // Without an image the records are already held as they are to be sent, so they pass through
    // unchanged.
    if (!content.intoImage) {
        for (const std::string_view record : content.records)
            take(record);
        return;
    }
    // Made one by one: a large file's records are never all held at once.
    ForEachUploadRecord(content.image, FirmwareFileName(path), take);
}

// Gathers records into large writes.
class RecordWriter {
public:
    explicit RecordWriter(std::function<bool(std::string_view)> write) : m_write(std::move(write)) {
        // The room above the threshold lets the record that crosses it fit, as a rule, without the
        // buffer growing.
        m_buffer.reserve(kFlushAt + 1024);
    }

    void Add(std::string_view record) {
        ++m_records;
        m_buffer.append(record);
        m_buffer.push_back('\n');
        // With 65,530 bytes held, a 10-byte record and its line end make 65,541, which passes
        // 65,536 and is written as one block.
        if (m_buffer.size() >= kFlushAt)
            Flush();
    }

    bool Flush() {
        // The first failed write is remembered: later blocks are dropped unwritten, yet the buffer
        // is still cleared so it cannot grow. The result therefore covers every write so far, not
        // just this one.
        if (!m_buffer.empty() && m_ok)
            m_ok = m_write(m_buffer);
        m_buffer.clear();
        return m_ok;
    }

    std::size_t Records() const { return m_records; }

private:
    static constexpr std::size_t kFlushAt = std::size_t{1} << 16;
    std::function<bool(std::string_view)> m_write;
    std::string m_buffer;
    std::size_t m_records = 0;
    bool m_ok = true;
};

} // namespace

int RunConvertCommand(const ConvertOptions& options, std::FILE* out, std::FILE* err) {
    FirmwareContent content;
    LocalCheckFault fault;
    // Unlike an upload, convert takes S-records of 16- and 24-bit addresses: it makes the
    // module's records of them.
    FirmwareReadOptions reading = options.reading;
    reading.anyAddressWidth = true;
    const LocalCheckOutcome outcome = ReadFirmwareContent(options.path, content, &fault, reading);
    if (outcome != LocalCheckOutcome::Valid) {
        PrintCheckFailure(options.path, outcome, content.records.GetSize(), fault, err);
        return kExitFailure;
    }

    const bool toStandardOutput = options.output == "-";
    OutputFile file;
    std::string reason;
    // Opened after the check has passed, so an invalid input never gets as far as the output file.
    if (!toStandardOutput && !file.Open(options.output, reason)) {
        std::fprintf(err, "quelvar-cli: cannot write %s: %s\n", options.output.c_str(),
                     reason.c_str());
        return kExitFailure;
    }
    RecordWriter writer([&](std::string_view text) {
        if (toStandardOutput)
            return std::fwrite(text.data(), 1, text.size(), out) == text.size();
        return file.Write(text);
    });
    ForEachRecord(content, options.path,
                  [&writer](std::string_view record) { writer.Add(record); });
    // Writes what is left below the threshold; the writer has no destructor that would do it.
    const bool flushed = writer.Flush();
    // Committed only when every write went through; it tells why one did not.
    const bool written =
        toStandardOutput ? flushed && std::fflush(out) == 0 : file.Commit(reason) && flushed;
    if (!written) {
        std::fprintf(err, "quelvar-cli: cannot write %s: %s\n",
                     toStandardOutput ? "the standard output" : options.output.c_str(),
                     reason.empty() ? "writing failed" : reason.c_str());
        return kExitFailure;
    }
    // With "-" the records themselves are on this stream, so the summary is left out to keep it
    // from mixing with them.
    if (!toStandardOutput)
        std::fprintf(out, "%s: %zu records from the %s file %s\n", options.output.c_str(),
                     writer.Records(), FirmwareFormatName(content.format), options.path.c_str());
    return kExitSuccess;
}

} // namespace quelvar::cli
