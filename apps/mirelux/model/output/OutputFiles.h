// Files of the output writers: new ones made exclusively, never replacing an existing one; every
// step keeps the system's error of its own failure, which the job's end notice tells.
#pragma once

#include <cstddef>
#include <cstdint>

class QString;

// What a writer met: whether it opened its file, and the system's error (errno) of the step that
// failed, 0 when the failure was no system call's (an encoder's, a missing ROI).
struct OutputWriteResult {
    bool opened = false;
    int error = 0;
    // Keeps the first error: the later ones follow from it.
    void Failed(int err) {
        if (error == 0)
            error = err;
    }
};

// One output file on a descriptor of its own; what it meets goes into `result` too, when given.
class OutputFile {
public:
    explicit OutputFile(OutputWriteResult* result = nullptr) : m_result(result) {}
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Makes path as a new file; a taken name becomes the first free "title(n).ext" and path follows it.
    bool Create(QString& path);
    // Opens path to append, making it when it is missing; `existed` tells whether it was there.
    bool OpenAppend(const QString& path, bool& existed);
    // Writes all of data.
    bool Write(const void* data, std::size_t size);
    // Cuts the file back to size bytes (a cut row goes).
    bool Truncate(std::uint64_t size);
    // Ends the file; false when the system reports a failure of the data written (a full disk, an I/O error).
    bool Close();
    // Ends the file and removes it from path: a file cut short is left under no name.
    void Discard(const QString& path);
    [[nodiscard]] bool IsOpen() const { return m_fd >= 0; }
    // The errno of the first step that failed; 0 while all went well.
    [[nodiscard]] int Error() const { return m_error; }
    [[nodiscard]] std::uint64_t SizeAtOpen() const { return m_sizeAtOpen; }

private:
    bool Fail(int err);
    bool Opened();

    OutputWriteResult* m_result;
    int m_fd = -1;
    int m_error = 0;
    std::uint64_t m_sizeAtOpen = 0;
};
