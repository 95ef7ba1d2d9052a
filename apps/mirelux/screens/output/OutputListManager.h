// Output jobs of a screen (exports and periodic records). The job list and its worker threads
// come with the output writers; until then the manager holds no jobs and refuses new ones.
#pragma once

#include <QString>

#include <memory>
#include <mutex>
#include <vector>

class CCameraDataInfo;
class CColorBarCtrl;
class QWidget;
struct _camera_info_;

// One export or periodic record job (kinds 0 to 22; stop code = kind + 1).
struct _output_data_info_ {
    _output_data_info_(int screenIdx, int kind, int width, int height, int a, int b)
        : m_nScreenIdx(screenIdx), m_nKind(kind), m_nWidth(width), m_nHeight(height), m_nParam1(a), m_nParam2(b) {}
    int m_nScreenIdx;
    int m_nKind;
    int m_nWidth, m_nHeight;
    int m_nParam1, m_nParam2;
    int m_nROIIdx = -1;
    QString m_strROIName;
    // Manual name parts (set when the user chose the file).
    QString m_strFullPath, m_strFileName, m_strFileTitle, m_strExt, m_strFolder;
};

class COutputListManager {
public:
    explicit COutputListManager(int screenIdx) : m_nScreenIdx(screenIdx) {}

    void Initialize(_camera_info_* camera, int dark, QWidget* screen, CCameraDataInfo* data, CColorBarCtrl* colorBar,
                    void* roiSet, void* renderer);
    // Ends every job.
    void Close();
    [[nodiscard]] bool HasWork() const;
    // Hands the processed frame to the jobs (stream thread).
    void StartOutputWork();
    // Takes the job; false when it cannot run (no writer for its kind yet).
    bool AddOutput(_output_data_info_* job);
    void StopOutput(_output_data_info_* job, int stopCode, int roiIdx);
    [[nodiscard]] std::vector<_output_data_info_*> Jobs() const;

private:
    int m_nScreenIdx;
    mutable std::mutex m_lock;
    std::vector<std::unique_ptr<_output_data_info_>> m_jobs;
};
