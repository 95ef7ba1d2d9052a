// Shared bits of the database tests: a scratch folder, a trace recorder and a raw second connection.
#pragma once

#include "platform/sys/DebugOutput.h"
#include "testkit/TempDir.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

// A folder of its own per test, removed afterwards.
using ScratchDir = qvtest::TempDir;

// Collects the trace lines for as long as it lives. The lines and their lock live on the heap: a
// mutex on the stack is never destroyed as far as ThreadSanitizer sees, so the next test's recorder
// at the same address would inherit this one's lock order and show a cycle that does not exist.
class TraceRecorder {
public:
    TraceRecorder() : m_log(std::make_shared<Log>()) {
        platform::SetDebugOutputSinkForTesting([log = m_log](std::string_view text) {
            std::string line(text);
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                line.pop_back();
            std::lock_guard lock(log->lock);
            log->lines.push_back(std::move(line));
        });
    }
    ~TraceRecorder() { platform::SetDebugOutputSinkForTesting({}); }
    TraceRecorder(const TraceRecorder&) = delete;
    TraceRecorder& operator=(const TraceRecorder&) = delete;

    std::vector<std::string> Lines() const {
        std::lock_guard lock(m_log->lock);
        return m_log->lines;
    }
    bool Contains(const std::string& part) const {
        auto lines = Lines();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
    void Clear() {
        std::lock_guard lock(m_log->lock);
        m_log->lines.clear();
    }

private:
    struct Log {
        std::mutex lock;
        std::vector<std::string> lines;
    };
    std::shared_ptr<Log> m_log;
};

// A second, independent connection to the file, as another program would hold it.
class RawDb {
public:
    explicit RawDb(const std::filesystem::path& path) { sqlite3_open(path.c_str(), &m_db); }
    ~RawDb() { sqlite3_close(m_db); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    int Exec(const std::string& sql) { return sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr); }

    // Every row of a query, each as its columns' texts ("<null>" for NULL).
    std::vector<std::vector<std::string>> Rows(const std::string& sql) {
        std::vector<std::vector<std::string>> rows;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            return rows;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                const unsigned char* t = sqlite3_column_text(stmt, i);
                row.emplace_back(t ? reinterpret_cast<const char*>(t) : "<null>");
            }
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(stmt);
        return rows;
    }
    std::string Scalar(const std::string& sql) {
        auto rows = Rows(sql);
        return rows.empty() || rows[0].empty() ? std::string("<none>") : rows[0][0];
    }

private:
    sqlite3* m_db = nullptr;
};

// Rows as "a,b;c,d", for comparing a query's result in one check.
inline std::string Flatten(const std::vector<std::vector<std::string>>& rows) {
    std::string out;
    for (const auto& r : rows) {
        if (!out.empty())
            out += ";";
        for (std::size_t i = 0; i < r.size(); ++i)
            out += (i ? "," : "") + r[i];
    }
    return out;
}

// The bytes of a file, to show that a refused file was left as it was.
inline std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Damage a database file meets outside the program.
enum class Damage { CutInHalf, Garbage };
inline void DamageFile(const std::filesystem::path& path, Damage damage) {
    const auto size = std::filesystem::file_size(path);
    if (damage == Damage::CutInHalf) {
        std::filesystem::resize_file(path, size / 2);
        return;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (std::uintmax_t i = 0; i < size; ++i)
        out.put(static_cast<char>(i * 7 + 3));
}

// Makes a file one that may only be read, for as long as it lives. Permission bits stop no write
// of root's, so as root the file gets the immutable attribute instead (which root's writes obey
// too); Ok() is false where neither can be set.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(std::filesystem::path path) : m_path(std::move(path)) {
        if (::geteuid() != 0) {
            std::error_code ec;
            std::filesystem::permissions(m_path,
                                         std::filesystem::perms::owner_read | std::filesystem::perms::group_read,
                                         std::filesystem::perm_options::replace, ec);
            m_ok = !ec;
            return;
        }
        m_ok = SetImmutable(true);
    }
    ~ReadOnlyFile() {
        if (!m_ok)
            return;
        if (::geteuid() != 0) {
            std::error_code ec;
            std::filesystem::permissions(m_path,
                                         std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add, ec);
        } else {
            SetImmutable(false);
        }
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    [[nodiscard]] bool Ok() const { return m_ok; }

private:
    bool SetImmutable(bool on) {
        const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return ok;
    }

    std::filesystem::path m_path;
    bool m_ok = false;
};

// A full disk under SQLite, for as long as it lives: it becomes the process's default file system
// for SQLite (files opened meanwhile use it) and, while SetFull(true), refuses every write that
// would make a file longer with SQLITE_FULL, as the real one does when no block is left. Writes
// inside a file's present length go through, so rollbacks still work.
class FullDiskVfs {
public:
    FullDiskVfs() {
        s_base = sqlite3_vfs_find(nullptr);
        m_vfs = *s_base;
        m_vfs.zName = "qv_full_disk";
        m_vfs.szOsFile = static_cast<int>(sizeof(File)) + s_base->szOsFile;
        m_vfs.xOpen = &Open;
        sqlite3_vfs_register(&m_vfs, 1);
    }
    ~FullDiskVfs() {
        sqlite3_vfs_unregister(&m_vfs);
        sqlite3_vfs_register(s_base, 1);
        s_full = false;
    }
    FullDiskVfs(const FullDiskVfs&) = delete;
    FullDiskVfs& operator=(const FullDiskVfs&) = delete;
    void SetFull(bool full) { s_full = full; }

private:
    struct File {
        sqlite3_file base;
        sqlite3_file* real;
    };
    static sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

    static int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
        auto* file = reinterpret_cast<File*>(f);
        file->real = reinterpret_cast<sqlite3_file*>(file + 1);
        file->base.pMethods = nullptr;
        const int rc = s_base->xOpen(s_base, name, file->real, flags, outFlags);
        if (rc == SQLITE_OK && file->real->pMethods)
            file->base.pMethods = Methods();
        return rc;
    }

    // Every call is passed on to the real file's methods (the unix ones have every entry), the write
    // checked first.
    static const sqlite3_io_methods* Methods() {
        static const sqlite3_io_methods methods = [] {
            sqlite3_io_methods m{};
            m.iVersion = 3;
            m.xClose = [](sqlite3_file* f) { return M(f)->xClose(Real(f)); };
            m.xRead = [](sqlite3_file* f, void* p, int n, sqlite3_int64 at) { return M(f)->xRead(Real(f), p, n, at); };
            m.xWrite = [](sqlite3_file* f, const void* p, int n, sqlite3_int64 at) {
                sqlite3_int64 size = 0;
                if (s_full && (M(f)->xFileSize(Real(f), &size) != SQLITE_OK || at + n > size))
                    return SQLITE_FULL;
                return M(f)->xWrite(Real(f), p, n, at);
            };
            m.xTruncate = [](sqlite3_file* f, sqlite3_int64 n) { return M(f)->xTruncate(Real(f), n); };
            m.xSync = [](sqlite3_file* f, int flags) { return M(f)->xSync(Real(f), flags); };
            m.xFileSize = [](sqlite3_file* f, sqlite3_int64* n) { return M(f)->xFileSize(Real(f), n); };
            m.xLock = [](sqlite3_file* f, int l) { return M(f)->xLock(Real(f), l); };
            m.xUnlock = [](sqlite3_file* f, int l) { return M(f)->xUnlock(Real(f), l); };
            m.xCheckReservedLock = [](sqlite3_file* f, int* out) { return M(f)->xCheckReservedLock(Real(f), out); };
            m.xFileControl = [](sqlite3_file* f, int op, void* arg) { return M(f)->xFileControl(Real(f), op, arg); };
            m.xSectorSize = [](sqlite3_file* f) { return M(f)->xSectorSize(Real(f)); };
            m.xDeviceCharacteristics = [](sqlite3_file* f) { return M(f)->xDeviceCharacteristics(Real(f)); };
            m.xShmMap = [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
                return M(f)->xShmMap(Real(f), page, size, extend, out);
            };
            m.xShmLock = [](sqlite3_file* f, int at, int n, int flags) {
                return M(f)->xShmLock(Real(f), at, n, flags);
            };
            m.xShmBarrier = [](sqlite3_file* f) { M(f)->xShmBarrier(Real(f)); };
            m.xShmUnmap = [](sqlite3_file* f, int del) { return M(f)->xShmUnmap(Real(f), del); };
            m.xFetch = [](sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
                return M(f)->xFetch(Real(f), at, n, out);
            };
            m.xUnfetch = [](sqlite3_file* f, sqlite3_int64 at, void* p) { return M(f)->xUnfetch(Real(f), at, p); };
            return m;
        }();
        return &methods;
    }
    static const sqlite3_io_methods* M(sqlite3_file* f) { return Real(f)->pMethods; }

    static inline sqlite3_vfs* s_base = nullptr;
    static inline std::atomic<bool> s_full{false};
    sqlite3_vfs m_vfs{};
};
