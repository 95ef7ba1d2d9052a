/*
 * Reads and edits INI text as a list of lines. Parse splits the text and Classify tags each line
 * as section, key or other; the lookups walk these tags, and Serialize joins the stored texts
 * again, so lines that were not edited keep their spelling. The free functions load the file
 * afresh on each call. Those that write go through Update, which holds one lock from the load to
 * the end of Save, so that no other writer in the process can slip in between.
 */
#include "common/IniFile.h"
#include "common/ThreadSafety.h"

#include "platform/sys/UserFile.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace ini {

namespace {

constexpr std::size_t npos = std::string::npos;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Folds ASCII letters only, whatever the locale; bytes of other characters must match exactly.
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

std::string Unquote(std::string_view v) {
    v = Trim(v);
    // The size test keeps a lone quote from pairing with itself. Blanks inside the quotes survive,
    // since trimming happens only before they are removed.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return std::string(v);
}

bool HasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != npos;
}

// Shared by the writers of all files. Readers do not take it: Save swaps the file in by rename, so
// they see either the old or the new content whole.
qv::Mutex g_writeLock;

} // namespace

int ToInt(std::string_view text) {
    text = Trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    long long v = 0;
    bool any = false;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        any = true;
        // Growth stops once v has passed INT_MAX + 1, so long input cannot overflow it.
        // "99999999999" stops at 9999999999 and is clamped below; "-2147483648" still comes out
        // exactly as INT_MIN.
        if (v <= static_cast<long long>(INT_MAX) + 1)
            v = v * 10 + (c - '0');
    }
    if (!any)
        return 0;
    if (negative)
        v = -v;
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

double ToFloat(std::string_view text) {
    text = Trim(text);
    // from_chars accepts a leading minus but no plus.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double v = 0.0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // A number outside the range of double also sets ec and gives 0.0. Trailing text is no error:
    // "1.5mm" gives 1.5.
    if (ec != std::errc() || ptr == text.data())
        return 0.0;
    return v;
}

IniFile::Line IniFile::Classify(std::string text) {
    Line line;
    // t points into text, so text may be moved into the line only after name and value have been
    // copied out.
    std::string_view t = Trim(text);
    if (!t.empty() && t.front() == '[') {
        t.remove_prefix(1);
        auto close = t.find(']');
        line.kind = Line::Section;
        // A header without its ']' takes the rest of the line as its name; text after the ']' is
        // kept in the line but is no part of the name.
        line.name = std::string(Trim(close == npos ? t : t.substr(0, close)));
    } else if (!t.empty() && t.front() != ';') {
        auto eq = t.find('=');
        // The first '=' splits the line, so "a=b=c" is key a with value "b=c". A line without '='
        // or with a blank name stays Other: lookups pass over it, but it is written back.
        if (eq != npos) {
            auto name = Trim(t.substr(0, eq));
            if (!name.empty()) {
                line.kind = Line::Key;
                line.name = std::string(name);
                line.value = Unquote(t.substr(eq + 1));
            }
        }
    }
    line.text = std::move(text);
    return line;
}

IniFile IniFile::Parse(std::string_view text) {
    IniFile f;
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") {
        f.m_bom = true;
        text.remove_prefix(3);
    }
    auto firstBreak = text.find('\n');
    // The test for firstBreak > 0 guards the index when the text starts with a line feed.
    f.m_crlf = firstBreak != npos && firstBreak > 0 && text[firstBreak - 1] == '\r';
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto end = text.find('\n', pos);
        std::string_view raw = text.substr(pos, end == npos ? npos : end - pos);
        // Each line keeps its own break (one CR before the LF belongs to it), so a rewrite gives back
        // the same bytes even in a file of mixed breaks or with stray CRs; new lines take the first break's.
        const bool crlf = end != npos && !raw.empty() && raw.back() == '\r';
        if (crlf)
            raw.remove_suffix(1);
        f.m_lines.push_back(Classify(std::string(raw)));
        // A last line without a break takes the file's usual one, because Serialize ends each line
        // with a break.
        f.m_lines.back().crlf = end == npos ? f.m_crlf : crlf;
        if (end == npos)
            break;
        pos = end + 1;
    }
    return f;
}

std::optional<IniFile> IniFile::TryLoad(const std::filesystem::path& file, std::string* why, std::uint64_t limit) {
    std::error_code ec;
    // For a file that is simply not there ec stays clear, and the empty content lets a later Set
    // and Save create it. A set ec means the check itself failed, which must not pass for a
    // missing file.
    if (!std::filesystem::exists(file, ec)) {
        if (ec && why)
            *why = "The file cannot be opened: " + ec.message() + ".";
        return ec ? std::nullopt : std::optional<IniFile>(IniFile{});
    }
    const std::optional<std::string> text = platform::ReadUserFile(file, limit, why);
    if (!text)
        return std::nullopt;
    return Parse(*text);
}

IniFile IniFile::Load(const std::filesystem::path& file) {
    // Here an unreadable file looks the same as a missing one. That suits reading; code that will
    // save the result needs TryLoad, as in Update.
    return TryLoad(file).value_or(IniFile{});
}

std::size_t IniFile::FindSection(std::string_view section) const {
    for (std::size_t i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].kind == Line::Section && SameName(m_lines[i].name, section))
            return i;
    return npos;
}

std::size_t IniFile::SectionEnd(std::size_t h) const {
    std::size_t i = h + 1;
    while (i < m_lines.size() && m_lines[i].kind != Line::Section)
        ++i;
    return i;
}

std::size_t IniFile::FindKey(std::size_t h, std::string_view key) const {
    // The search ends at the next header, so keys under a second section of the same name are not
    // found.
    for (std::size_t i = h + 1, end = SectionEnd(h); i < end; ++i)
        if (m_lines[i].kind == Line::Key && SameName(m_lines[i].name, key))
            return i;
    return npos;
}

std::optional<std::string> IniFile::Get(std::string_view section, std::string_view key) const {
    auto h = FindSection(Trim(section));
    if (h == npos)
        return std::nullopt;
    auto k = FindKey(h, Trim(key));
    if (k == npos)
        return std::nullopt;
    return m_lines[k].value;
}

std::string IniFile::GetString(std::string_view section, std::string_view key, std::string_view def) const {
    auto v = Get(section, key);
    return v ? *v : std::string(def);
}

int IniFile::GetInt(std::string_view section, std::string_view key, int def) const {
    auto v = Get(section, key);
    // The default stands in only for a missing key; a value that is present but holds no number
    // gives 0.
    return v ? ToInt(*v) : def;
}

double IniFile::GetFloat(std::string_view section, std::string_view key, double def) const {
    auto v = Get(section, key);
    return v ? ToFloat(*v) : def;
}

std::vector<std::string> IniFile::Sections() const {
    std::vector<std::string> names;
    for (const auto& l : m_lines)
        if (l.kind == Line::Section)
            names.push_back(l.name);
    return names;
}

std::vector<std::string> IniFile::Keys(std::string_view section) const {
    std::vector<std::string> names;
    for (auto& e : Entries(section))
        names.push_back(std::move(e.first));
    return names;
}

std::vector<std::pair<std::string, std::string>> IniFile::Entries(std::string_view section) const {
    std::vector<std::pair<std::string, std::string>> entries;
    auto h = FindSection(Trim(section));
    if (h == npos)
        return entries;
    // Repeated keys are all listed, although Get answers with the first one only.
    for (std::size_t i = h + 1, end = SectionEnd(h); i < end; ++i)
        if (m_lines[i].kind == Line::Key)
            entries.emplace_back(m_lines[i].name, m_lines[i].value);
    return entries;
}

bool IniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
    // Trimmed before the checks, so a name of blanks alone is refused as empty and a '[' or ';'
    // behind leading blanks is still caught.
    section = Trim(section);
    key = Trim(key);
    if (section.empty() || key.empty() || HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value) ||
        section.find(']') != npos || key.find('=') != npos || key.front() == '[' || key.front() == ';')
        return false;

    // The value goes in as given, but reading trims and unquotes it: " a " comes back as "a"
    // unless the caller adds quotes.
    std::string text = std::string(key) + "=" + std::string(value);
    auto h = FindSection(section);
    if (h == npos) {
        const std::size_t added = m_lines.size();
        if (!m_lines.empty() && !Trim(m_lines.back().text).empty())
            m_lines.push_back(Classify(""));
        m_lines.push_back(Classify(std::string("[").append(section).append("]")));
        m_lines.push_back(Classify(text));
        for (std::size_t i = added; i < m_lines.size(); ++i)
            m_lines[i].crlf = m_crlf;
        return true;
    }
    auto k = FindKey(h, key);
    if (k != npos) {
        // Keep the key as the file spells it.
        const bool crlf = m_lines[k].crlf;
        // The line is rebuilt, so its indentation and the blanks around '=' go: "  Name = 1" set
        // to 2 becomes "Name=2". Classify leaves crlf false, hence the saved copy.
        m_lines[k] = Classify(m_lines[k].name + "=" + std::string(value));
        m_lines[k].crlf = crlf;
        return true;
    }
    // After the section's last non-blank line, so blank separators stay below it.
    std::size_t at = SectionEnd(h);
    // With the header at 0, keys at 1 and 2, a blank at 3 and the next header at 4, at moves from
    // 4 to 3 and the new key lands above the blank. The bound h + 1 keeps it below its own header.
    while (at > h + 1 && Trim(m_lines[at - 1].text).empty())
        --at;
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at), Classify(text));
    m_lines[at].crlf = m_crlf;
    return true;
}

bool IniFile::RemoveKey(std::string_view section, std::string_view key) {
    auto h = FindSection(Trim(section));
    if (h == npos)
        return false;
    auto k = FindKey(h, Trim(key));
    if (k == npos)
        return false;
    // Only the first match goes; a later duplicate in the section then becomes the one that Get
    // finds.
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(k));
    return true;
}

bool IniFile::RemoveSection(std::string_view section) {
    auto h = FindSection(Trim(section));
    if (h == npos)
        return false;
    // Comments and blank lines up to the next header go as well. A later section of the same name
    // stays and is found from then on.
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(h),
                  m_lines.begin() + static_cast<std::ptrdiff_t>(SectionEnd(h)));
    return true;
}

std::string IniFile::Serialize() const {
    std::string out = m_bom ? "\xEF\xBB\xBF" : "";
    for (const auto& l : m_lines) {
        out += l.text;
        out += l.crlf ? "\r\n" : "\n";
    }
    return out;
}

bool IniFile::Save(const std::filesystem::path& file) const {
    std::string data = Serialize();
    std::filesystem::path dir = file.parent_path();
    // The temporary file sits in the target's folder because rename cannot cross file systems.
    // mkstemp replaces the X's in place, so tmpl afterwards holds the real name for rename and
    // unlink.
    std::string tmpl = (dir / std::string(".").append(file.filename().string()).append(".XXXXXX")).string();
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0)
        return false;

    struct stat st {};
    // mkstemp creates the file for its owner alone, so the target's permission bits are copied
    // over, or 0644 is used when there is no target yet.
    mode_t mode = (::stat(file.c_str(), &st) == 0) ? (st.st_mode & 07777) : 0644;
    bool ok = ::fchmod(fd, mode) == 0;
    const char* p = data.data();
    std::size_t left = data.size();
    while (ok && left > 0) {
        ssize_t w = ::write(fd, p, left);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            ok = false;
            break;
        }
        // write may take only part of the data; the loop goes on from where it stopped.
        p += w;
        left -= static_cast<std::size_t>(w);
    }
    // The data is flushed to disk before the rename, so that a crash does not leave the target's
    // name on content that was never stored. close comes first in its expression so the descriptor
    // is released even after a failure.
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(tmpl.c_str(), file.c_str()) == 0;
    if (!ok) {
        const int why = errno; // the caller's reason, not the clean-up's
        ::unlink(tmpl.c_str());
        errno = why;
    }
    return ok;
}

std::optional<std::string> Read(const std::filesystem::path& file, std::string_view section, std::string_view key) {
    return IniFile::Load(file).Get(section, key);
}

std::string ReadString(const std::filesystem::path& file, std::string_view section, std::string_view key,
                       std::string_view def) {
    return IniFile::Load(file).GetString(section, key, def);
}

int ReadInt(const std::filesystem::path& file, std::string_view section, std::string_view key, int def) {
    return IniFile::Load(file).GetInt(section, key, def);
}

double ReadFloat(const std::filesystem::path& file, std::string_view section, std::string_view key, double def) {
    return IniFile::Load(file).GetFloat(section, key, def);
}

std::vector<std::string> SectionNames(const std::filesystem::path& file) {
    return IniFile::Load(file).Sections();
}

std::vector<std::string> KeyNames(const std::filesystem::path& file, std::string_view section) {
    return IniFile::Load(file).Keys(section);
}

namespace {
template <class Change>
bool Update(const std::filesystem::path& file, Change change) {
    qv::MutexLock lock(g_writeLock);
    // A file that exists but cannot be read is not overwritten with a near-empty one.
    auto f = IniFile::TryLoad(file);
    // When change returns false, for a refused Set or a name that is not found, the file is not
    // rewritten.
    if (!f || !change(*f))
        return false;
    return f->Save(file);
}
} // namespace

bool WriteString(const std::filesystem::path& file, std::string_view section, std::string_view key,
                 std::string_view value) {
    return Update(file, [&](IniFile& f) { return f.Set(section, key, value); });
}

bool DeleteKey(const std::filesystem::path& file, std::string_view section, std::string_view key) {
    return Update(file, [&](IniFile& f) { return f.RemoveKey(section, key); });
}

bool DeleteSection(const std::filesystem::path& file, std::string_view section) {
    return Update(file, [&](IniFile& f) { return f.RemoveSection(section); });
}

} // namespace ini
