// The camera finder: lists the cameras that announce themselves over DNS-SD, keeps local names by
// MAC address in cam_name.cnm beside the program, and returns the address of the chosen camera.
#pragma once

#include "common/dnssd/DnsSdWatch.h"

#include <QDialog>
#include <QString>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QPushButton;
class QTableWidget;

class CFindCameraDlg : public QDialog {
public:
    // One record of cam_name.cnm: MAC text at 0 (18 bytes), name at 18 (21 bytes), zero-padded.
    static constexpr std::size_t kRecordSize = 39;
    static constexpr std::size_t kMacField = 18;
    static constexpr std::size_t kNameField = 21;
    static constexpr std::size_t kMaxRecords = 100;
    struct NameRecord {
        std::string mac;
        std::string name;
    };

    explicit CFindCameraDlg(QWidget* parent = nullptr);
    ~CFindCameraDlg() override;

    // The library the finders load; tests point it at a stand-in.
    static void SetDnsSdLibraryName(const std::string& name);

    // pagekit::IDOK with the chosen address in AddressText(), else IDCANCEL.
    int DoModal();
    QString AddressText() const { return m_strAddress; }

    void StartBrowse();
    void OnSelect();
    // The user's edit of a row's name; nullopt when the edit was cancelled.
    void OnEndLabelEdit(int row, const std::optional<QString>& text);
    void AddCamera(const std::string& name, const std::string& model, const std::string& address,
                   const std::string& mac);
    void LoadNames();
    void SaveNames();

    const std::vector<NameRecord>& Names() const { return m_names; }
    // Reads up to 100 whole records; empty when the file does not open.
    static std::vector<NameRecord> ReadNamesFile(const std::filesystem::path& file);
    // The whole records of a names file's bytes, at most 100; a cut record at the end is dropped.
    static std::vector<NameRecord> ParseNames(std::string_view bytes);
    static std::filesystem::path NamesFile();
    // The name made from a model text when a camera announces none.
    static std::string NameFromModel(const std::string& model);
    // A text cut to at most `bytes` bytes without splitting a UTF-8 character.
    static std::string CutUtf8(const std::string& text, std::size_t bytes);
    // `stored` is what the names field makes of a camera's own name longer than the field.
    static bool IsCutCopy(const std::string& stored, const std::string& name);
    bool IsBrowsing() const { return m_watch.IsBrowsing(); }
    int OperationCount() const { return m_watch.OperationCount(); }
    QTableWidget* List() const { return m_list; }

protected:
    void done(int result) override;

private:
    // The given column widths are the least: a column widens to its title and texts in the font used.
    // Sizes the list (and so the window) for the widest texts a camera can announce, once.
    void SizeOnce();
    // Widens the first columns to what they show; the window keeps its width.
    void FitColumns();
    void StopDnsSd();
    void OnDestroy();
    void OnResolved(DNSServiceErrorType error, const char* fullName, std::uint16_t txtLen, const unsigned char* txt);
    void ShowResolveErrors();

    DnsSdWatch m_watch;
    QString m_strAddress;
    std::vector<DNSServiceErrorType> m_resolveErrors; // shown once the library has returned
    std::vector<NameRecord> m_names;
    std::filesystem::path m_namesFile;
    bool m_ended = false;
    QTableWidget* m_list = nullptr;
    int m_nameWidth = 0; // the name column's width at most, set once
    QPushButton* m_btnRefresh = nullptr;
    QPushButton* m_btnSelect = nullptr;
};
