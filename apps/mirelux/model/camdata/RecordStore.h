// The records of one camera screen, the streaming and the frozen one, and the frame lock they stand
// on, with the views that name that lock in their type. CCameraDataInfo owns one and forwards to it
// (CCameraDataInfo::ReadRecords, Records(), ...); the object's parts reach the records through it.
// The lock's place among the program's other locks: docs/architecture.md, "Lock order".
#pragma once

#include "model/camdata/ImageDataInfo.h"

#include "common/ThreadSafety.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Connection state of one camera or player slot; ordered, so "start complete" is one comparison.
enum class ConnectionState : int {
    Disconnected = 0,
    Connected = 1, // link up, camera set-up still running
    Frozen = 2,    // set-up complete, the picture held
    Streaming = 3, // set-up complete, the picture follows the camera
    Closing = 4,   // Close() is taking the connection down
};

class CRecordStore {
public:
    // state: the connection's state, which Shown() follows; it outlives the store.
    explicit CRecordStore(const std::atomic<ConnectionState>& state)
        : m_state(state), m_pStreamData(std::make_unique<_image_data_info_>()),
          m_pFreezeData(std::make_unique<_image_data_info_>()) {}
    CRecordStore(const CRecordStore&) = delete;
    CRecordStore& operator=(const CRecordStore&) = delete;

    // The frame lock: held exclusively while the stream thread processes a frame and by whoever changes
    // the records (a connect's reset, set-up, ROI edits, freezing), shared by their readers (output jobs,
    // alarm conditions, dialogs, chart samples and the ROI set's paint by try-lock). Painting never
    // waits for it.
    [[nodiscard]] qv::SharedMutex& FrameLock() const QV_RETURN_CAPABILITY(m_frameLock) { return m_frameLock; }

    // The records. Both are made with the store and live as long as it (and the data object): a
    // connect (InitObject) resets them in place under the frame lock, so an address into them (a ROI
    // slot a dialog, chart or alarm condition keeps) stays valid for the data object's life.
    //   Stream(): the streaming record, what every streaming frame writes (temperatures, statistics,
    //     pictures) and where the ROI definitions, histograms and profiles live. Publishing swaps the
    //     shown record's m_temp, m_paletted and m_iso with a pool frame's, so after a frame these hold an
    //     older frame's values: the frame just processed is NewestFrame(). A record filled by hand and
    //     never published holds its own.
    //   Freeze(): the frozen record, built from the streaming frame when the picture freezes and
    //     rewritten by every frozen frame; while the picture streams only its ROI definitions follow.
    //     Publishing swaps its buffers alike while the picture is frozen.
    //   Shown(): the streaming record while the picture streams, else the frozen one.
    //   StreamROI(slot) / FreezeROI(slot): a ROI slot of either, null for a slot outside the table.
    // Each way to them names its lock in its type:
    //   ReadRecords view(cam)    takes the frame lock shared for its scope, reads;
    //   EditRecords view(cam)    takes it exclusively for its scope, reads and writes;
    //   cam.Records()            reads under the lock the caller already holds (shared is enough);
    //   cam.EditableRecords()    writes under the lock the caller already holds exclusively;
    //   cam.StreamThreadRecords() reads on the stream thread between frames, without the lock;
    //   cam.Lists()              the members the frame lock does not guard, under their own locks;
    //   cam.StreamROISlotAddress(slot) where a slot lives, reading nothing.
    // The views' members are outside the analysis: the lock their type names covers them. A view is
    // never copied, and what it gives is reached only through a named view or the store's own
    // (Records(), EditableRecords(), StreamThreadRecords()): a reference taken from a temporary
    // ReadRecords or EditRecords would outlive the lock it stood on, so that does not compile.
    class RecordsView {
    public:
        RecordsView(const RecordsView&) = delete;
        RecordsView& operator=(const RecordsView&) = delete;

        [[nodiscard]] const _image_data_info_& Stream() const& QV_NO_THREAD_SAFETY_ANALYSIS {
            return *m_store.m_pStreamData;
        }
        [[nodiscard]] const _image_data_info_& Freeze() const& QV_NO_THREAD_SAFETY_ANALYSIS {
            return *m_store.m_pFreezeData;
        }
        [[nodiscard]] const _image_data_info_& Shown() const& { return m_store.ShowsStream() ? Stream() : Freeze(); }
        [[nodiscard]] const _roi_stats_info_* StreamROI(int slot) const& { return SlotOf(Stream(), slot); }
        [[nodiscard]] const _roi_stats_info_* FreezeROI(int slot) const& { return SlotOf(Freeze(), slot); }
        const _image_data_info_& Stream() const&& = delete;
        const _image_data_info_& Freeze() const&& = delete;
        const _image_data_info_& Shown() const&& = delete;
        const _roi_stats_info_* StreamROI(int slot) const&& = delete;
        const _roi_stats_info_* FreezeROI(int slot) const&& = delete;

    protected:
        explicit RecordsView(const CRecordStore& store) : m_store(store) {}
        ~RecordsView() = default;
        static const _roi_stats_info_* SlotOf(const _image_data_info_& record, int slot) {
            return slot >= 0 && slot < kRoiCount ? &record.m_roi[std::size_t(slot)] : nullptr;
        }

    private:
        friend class CRecordStore;
        const CRecordStore& m_store;
    };
    class EditableRecordsView : public RecordsView {
    public:
        using RecordsView::Freeze;
        using RecordsView::FreezeROI;
        using RecordsView::Stream;
        using RecordsView::StreamROI;
        [[nodiscard]] _image_data_info_& Stream() & { return const_cast<_image_data_info_&>(RecordsView::Stream()); }
        [[nodiscard]] _image_data_info_& Freeze() & { return const_cast<_image_data_info_&>(RecordsView::Freeze()); }
        [[nodiscard]] _roi_stats_info_* StreamROI(int slot) & {
            return const_cast<_roi_stats_info_*>(RecordsView::StreamROI(slot));
        }
        [[nodiscard]] _roi_stats_info_* FreezeROI(int slot) & {
            return const_cast<_roi_stats_info_*>(RecordsView::FreezeROI(slot));
        }
        _image_data_info_& Stream() && = delete;
        _image_data_info_& Freeze() && = delete;
        _roi_stats_info_* StreamROI(int slot) && = delete;
        _roi_stats_info_* FreezeROI(int slot) && = delete;

    protected:
        // Only from a non-const store: the records are the store's own, so the casts above are sound.
        explicit EditableRecordsView(CRecordStore& store) : RecordsView(store) {}
        ~EditableRecordsView() = default;

    private:
        friend class CRecordStore;
    };
    class QV_SCOPED_CAPABILITY ReadRecords : public RecordsView {
    public:
        // owner: the store's owner (CCameraDataInfo), whose FrameLock() names the lock for the analysis.
        template <class Owner>
        explicit ReadRecords(const Owner& owner) QV_ACQUIRE_SHARED(owner.FrameLock())
            : RecordsView(owner.RecordStore()), m_lock(owner.FrameLock()) {}
        ~ReadRecords() QV_RELEASE() {}
        ReadRecords(const ReadRecords&) = delete;
        ReadRecords& operator=(const ReadRecords&) = delete;

    private:
        qv::ReadLock m_lock;
    };
    class QV_SCOPED_CAPABILITY EditRecords : public EditableRecordsView {
    public:
        template <class Owner>
        explicit EditRecords(Owner& owner) QV_ACQUIRE(owner.FrameLock())
            : EditableRecordsView(owner.RecordStore()), m_lock(owner.FrameLock()) {}
        ~EditRecords() QV_RELEASE() {}
        EditRecords(const EditRecords&) = delete;
        EditRecords& operator=(const EditRecords&) = delete;

    private:
        qv::WriteLock m_lock;
    };
    [[nodiscard]] const RecordsView& Records() const QV_REQUIRES_SHARED(m_frameLock) { return m_recordsView; }
    [[nodiscard]] EditableRecordsView& EditableRecords() QV_REQUIRES(m_frameLock) { return m_editableView; }
    // The stream thread's own view between frames (the output jobs started in the frame's hand-over,
    // the chart feed's samples after the frame lock is released). Only the stream thread writes the
    // streaming record's frame buffers (raw frame, camera data, grey scale, local temperatures, ROI
    // mask) and the ROI statistics, and it is busy with the job, so they hold still; freezing writes
    // the frozen record's statistics before the picture counts as frozen. The ROI definitions change
    // under the frame lock on other threads: whoever copies them takes the lock (ReadRecords).
    class StreamThreadView {
    public:
        StreamThreadView(const StreamThreadView&) = delete;
        StreamThreadView& operator=(const StreamThreadView&) = delete;
        [[nodiscard]] const _image_data_info_& Stream() const& QV_NO_THREAD_SAFETY_ANALYSIS {
            return *m_store.m_pStreamData;
        }
        [[nodiscard]] const _image_data_info_& Shown() const& QV_NO_THREAD_SAFETY_ANALYSIS {
            return m_store.ShowsStream() ? *m_store.m_pStreamData : *m_store.m_pFreezeData;
        }
        const _image_data_info_& Stream() const&& = delete;
        const _image_data_info_& Shown() const&& = delete;

    private:
        friend class CRecordStore;
        explicit StreamThreadView(const CRecordStore& store) : m_store(store) {}
        const CRecordStore& m_store;
    };
    [[nodiscard]] const StreamThreadView& StreamThreadRecords() const { return m_streamThreadView; }
    // The streaming record's members the frame lock does not guard: the histogram and profile lists
    // under their own locks, and the alarm index mask (atomic, changed under the data object's
    // m_alarmListLock, under which the frame lock may not be taken). The record is replaced only in
    // place, by a connect (InitObject), which empties both lists under their locks.
    class RecordLists {
    public:
        qv::Mutex& histLock;
        std::vector<std::shared_ptr<_histogram_info_>>& histograms QV_GUARDED_BY(histLock);
        qv::RecursiveMutex& profileLock;
        std::vector<std::shared_ptr<_profile_info_>>& profiles QV_GUARDED_BY(profileLock);
        // The alarm indices in use (see _image_data_info_::GetIdx, UseIdx and ReleaseIdx).
        std::atomic<std::int32_t>& alarmIdxMask;
        int GetIdx(int screenIdx, int seq) { return m_record.GetIdx(screenIdx, seq); }
        void UseIdx(int screenIdx, int n, int row) { m_record.UseIdx(screenIdx, n, row); }
        void ReleaseIdx(int screenIdx, int n, int scheduleValue) { m_record.ReleaseIdx(screenIdx, n, scheduleValue); }

    private:
        friend class CRecordStore;
        // Binding the references reads nothing.
        explicit RecordLists(_image_data_info_& record) QV_NO_THREAD_SAFETY_ANALYSIS
            : histLock(record.m_histLock),
              histograms(record.m_histograms),
              profileLock(record.m_profileLock),
              profiles(record.m_profiles),
              alarmIdxMask(record.m_dwAlarmIdxMask),
              m_record(record) {}
        _image_data_info_& m_record;
    };
    [[nodiscard]] RecordLists Lists() QV_NO_THREAD_SAFETY_ANALYSIS { return RecordLists(*m_pStreamData); }

private:
    // The camera data object and its parts, which write the records under the lock (see each part's header).
    friend class CCameraDataInfo;
    friend class CCameraLink;
    friend class CFramePipeline;
    friend class CImageEngine;
    friend class CRecordingSource;

    [[nodiscard]] bool ShowsStream() const { return m_state.load() == ConnectionState::Streaming; }

    const std::atomic<ConnectionState>& m_state;
    mutable qv::SharedMutex m_frameLock;
    // Made once; never replaced (see the records above).
    const std::unique_ptr<_image_data_info_> m_pStreamData QV_PT_GUARDED_BY(m_frameLock);
    const std::unique_ptr<_image_data_info_> m_pFreezeData QV_PT_GUARDED_BY(m_frameLock);
    // The store's own views (Records(), EditableRecords(), StreamThreadRecords()): each only names
    // the store, so they are made with it.
    RecordsView m_recordsView{*this};
    EditableRecordsView m_editableView{*this};
    StreamThreadView m_streamThreadView{*this};
};
