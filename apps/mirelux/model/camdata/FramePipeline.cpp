/*
 * Turns a received raw frame into temperatures, ROI statistics, and grey, coloured and iso
 * pictures, then hands the result to readers as a shared frame. The steps communicate through the
 * two records of the data object, one streaming and one frozen, and the pass says which of them a
 * step writes. Each step reads what an earlier one left there: temperatures feed the statistics
 * and histograms, these feed the display range, and the range feeds the pictures. The records are
 * guarded by the frame lock, while the newest published frame has its own small lock, so readers
 * need not wait for a pass. Publishing comes last because it swaps buffers out of the record.
 */
#include "model/camdata/FramePipeline.h"

#include "model/camdata/CameraDataInfo.h"

#include "common/DebugTrace.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

// Hands out a second owner of the frame, so the caller can go on reading it after a newer one
// replaces it. Null until the first Publish gets past its record check.
std::shared_ptr<const PublishedFrame> CFramePipeline::NewestFrame() const {
    qv::MutexLock lock(m_newestLock);
    return m_newest;
}

void CFramePipeline::PublishFrame() {
    qv::WriteLock frameLock(m_cam.FrameLock());
    Publish(m_cam.IsStreaming());
}

// Pictures, temperatures, size and ROI values come from the record on screen, but the histogram
// and the frame trailer come from the streaming record even while the picture is frozen. Does
// nothing until both records exist.
void CFramePipeline::Publish(bool streaming) QV_REQUIRES(m_cam.FrameLock()) {
    if (!m_cam.m_records.m_pStreamData || !m_cam.m_records.m_pFreezeData)
        return;
    _image_data_info_& rec = streaming ? *m_cam.m_records.m_pStreamData : *m_cam.m_records.m_pFreezeData;
    std::shared_ptr<PublishedFrame> next = m_framePool->Acquire();
    // The record gets the buffers of a frame nobody reads; the pipeline rewrites them next frame.
    next->paletted.swap(rec.m_paletted);
    // From these swaps on, the record holds some older frame's pictures and temperatures, so a
    // step that needs this frame's values from the record must run before Publish.
    next->iso.swap(rec.m_iso);
    next->temp.swap(rec.m_temp);
    next->width = rec.m_nWidth;
    next->height = rec.m_nHeight;
    next->frozen = !streaming;
    // Unused slots are copied too, with their used flag false, so a slot number means the same ROI
    // in the published frame as in the record.
    for (int i = 0; i < kRoiCount; ++i) {
        const _roi_stats_info_& r = rec.m_roi[std::size_t(i)];
        next->roi[std::size_t(i)] = {r.m_bUsed != 0, r.m_fMin,    r.m_fMax,    r.m_fAvg,
                                     r.m_ptMin.x,    r.m_ptMin.y, r.m_ptMax.x, r.m_ptMax.y};
    }
    next->greyScale = rec.m_greyScale;
    // Frames are reused from the pool, so the old histogram has to be dropped: with no active
    // histogram of id 0, the vectors stay empty instead of showing an earlier frame's bins.
    next->histogram.clear();
    next->histogramTemp.clear();
    {
        qv::MutexLock lock(m_cam.m_records.m_pStreamData->m_histLock);
        for (const auto& h : m_cam.m_records.m_pStreamData->m_histograms)
            if (h->m_nId == 0 && h->m_bActive) {
                next->histogram.assign(h->m_counts.begin(), h->m_counts.end());
                next->histogramTemp.assign(h->m_edges.begin(), h->m_edges.end());
                break;
            }
    }
    next->alarms.clear();
    {
        qv::MutexLock alarmLock(m_cam.m_alarmListLock);
        // A null entry becomes a default Alarm instead of being skipped, which keeps positions in
        // the published list equal to those in the source list.
        for (const auto& alarm : m_cam.m_alarms)
            next->alarms.push_back(alarm ? PublishedFrame::Alarm{alarm->ALARM_ENABLE.load(),
                                                                 alarm->m_bAlarmOn.load() != 0, alarm->EMPHASIS_COLOR}
                                         : PublishedFrame::Alarm{});
    }
    const bool player = m_cam.IsRecording();
    // A player counter of 5 publishes index 4; a live camera has no position in a recording and
    // publishes -1.
    next->frameIndex = player ? m_cam.Player().m_nCurrFrame.load() - 1 : -1;
    // The trailer starts right after the last pixel: at 384 x 288 that is element 110592. The cast
    // comes after the addition, so the offset counts elements of m_raw, not bytes, while the
    // kTrailer offsets used below count bytes.
    const auto* row = reinterpret_cast<const std::uint8_t*>(m_cam.m_records.m_pStreamData->m_raw.data() +
                                                            std::size_t(rec.m_nWidth) * rec.m_nHeight);
    if (player) {
        next->tick = m_cam.m_recording.LastFrameInfo().dwTick;
        next->time = m_cam.m_recording.LastFrameInfo().time;
        next->recordMask = m_cam.m_recording.LastFrameInfo().dwRecordMask;
    } else if (rec.m_nWidth > 0 && rec.m_nHeight > 0) {
        // Copied bytewise, because the position in the trailer need not suit the alignment of the
        // target type.
        std::memcpy(&next->tick, row + kTrailerTick, 4);
        std::memcpy(&next->time, row + kTrailerTime, sizeof(_frame_time_));
        next->recordMask = m_cam.m_dwRecordMask.load();
    }
    // ProcessFrame raises the counter only after publishing, so its first frame carries sequence
    // 0. PublishFrame does not raise it, so repeated calls of that alone publish the same number.
    next->sequence = m_nFramesProcessed.load();
    std::shared_ptr<const PublishedFrame> previous;
    {
        qv::MutexLock lock(m_newestLock);
        previous = std::exchange(m_newest, std::move(next));
    }
    // `previous` goes back to the pool here, outside the lock, unless a paint still holds it.
}

void CFramePipeline::ProcessFrame() {
    // Taken under the lock, run after it: the recorders are replaced only once the stream has stopped.
    std::function<void()> afterRecorders;
    {
        qv::WriteLock frameLock(m_cam.FrameLock());
        // The flag is cleared as it is read, so one received frame is taken over once. The steps
        // below run either way, on whatever the streaming record holds.
        if (std::exchange(m_cam.m_link.m_bFrameReceived, false))
            m_cam.m_link.TakeReceivedFrame();
        // Read once, so that the steps of this frame agree on which records they write even if the
        // state changes meanwhile.
        const bool streaming = m_cam.IsStreaming();
        const PipelinePass pass = streaming ? PipelinePass::Streaming : PipelinePass::Frozen;
        ApplyMirrorFlip(streaming);
        // This must come before the correction, which works in place on the temperatures written
        // here and takes the ROI copies from the uncorrected ones saved here.
        ConvertRawToTemp(pass);
        ApplyTempCorrection(pass);
        ApplyBoxBlur(pass);
        ApplySharpening(pass);
        // Statistics and histograms must be ready before CalcAGCRange, which takes its limits from
        // a selected ROI's minimum and maximum or from the histogram's tails.
        UpdateROIStats(pass);
        m_cam.m_feeds.UpdateHistograms(streaming);
        CalcAGCRange(streaming);
        // The pictures build on each other: grey needs the range just applied, the palette step
        // reads the grey picture, and the iso step reads both of them plus the temperatures.
        UpdateGreyImage(pass);
        UpdatePalettedImage(pass);
        UpdateIsoImage(pass);
        m_cam.m_feeds.UpdateProfiles(streaming);
        // The mask changes only with a ROI or the engine object.
        if (m_cam.m_engine.m_bMaskStale.exchange(false)) {
            // The stale flag is already cleared at this point, so a change marked during the call
            // sets it again and the next frame fetches the mask anew.
            const auto err = m_cam.m_pIspApi->GetROIMask(m_cam.m_pISP, m_cam.m_records.m_pStreamData->m_roiMask.data());
            if (err != SUCCESS)
                DebugTrace("[ %d ] QISPSDK_GetROIMask Fail. [ Err : %s ]", m_cam.m_nScreenIdx,
                           CCameraDataInfo::GetISPErrorString(err));
        }
        // The recorders run ahead of Publish, while the record still holds this frame's pictures
        // and temperatures.
        if (m_cam.m_toAvi)
            m_cam.m_toAvi();
        if (m_cam.m_toRaw)
            m_cam.m_toRaw();
        afterRecorders = m_cam.m_afterRecorders;
        Publish(streaming);
        ++m_nFramesProcessed;
    }
    if (afterRecorders)
        afterRecorders();
    if (m_cam.IsRecording())
        m_cam.m_wakeEvent.reset();
    m_cam.SetDrawImage();
    m_dwProcessedTick = TickCount();
}

// Turns the streaming record's raw data by the full settings, but the frozen record's only by what
// changed since the last pass, because its data was copied already turned. Example: switching
// mirror from 0 to 1 while frozen mirrors the frozen data once, and switching back to 0 mirrors it
// once more, which restores it.
void CFramePipeline::ApplyMirrorFlip(bool streaming) QV_REQUIRES(m_cam.FrameLock()) {
    const int mirror = m_cam.m_pOption ? m_cam.m_pOption->m_bMirror.load() : 0;
    const int flip = m_cam.m_pOption ? m_cam.m_pOption->m_bFlip.load() : 0;
    if (mirror || flip) {
        const auto err =
            m_cam.m_pIspApi->MirrorFlip(m_cam.m_pISP, m_cam.m_records.m_pStreamData->m_raw.data(), mirror, flip);
        if (err != SUCCESS)
            DebugTrace("[ %d ] QISPSDK_MirrorFilp Fail. [ Err : %s ]", m_cam.m_nScreenIdx,
                       CCameraDataInfo::GetISPErrorString(err));
    }
    // Compares on and off rather than the numbers, so a step from 1 to 2 is no change.
    const int mirrorChanged = (mirror != 0) != (m_nLastMirror != 0);
    const int flipChanged = (flip != 0) != (m_nLastFlip != 0);
    // Remembered on streaming passes as well; otherwise the first frozen pass would see a setting
    // that is already in the copied data as a change and undo it.
    m_nLastMirror = mirror;
    m_nLastFlip = flip;
    // A streaming frame leaves the frozen record alone: freezing copies the frame already turned.
    if (!streaming && (mirrorChanged || flipChanged))
        m_cam.m_pIspApi->MirrorFlip(m_cam.m_pISP, m_cam.m_records.m_pFreezeData->m_raw.data(), mirrorChanged,
                                    flipChanged);
}

// The pointers are borrowed from the data object, so the result is good only while the records
// stay in place. A Frozen pass yields two entries, the other passes one.
CFramePipeline::PassRecords CFramePipeline::RecordsOf(PipelinePass pass) const {
    PassRecords out;
    if (pass != PipelinePass::Freeze)
        out.recs[out.count++] = m_cam.m_records.m_pStreamData.get();
    if (pass != PipelinePass::Streaming)
        out.recs[out.count++] = m_cam.m_records.m_pFreezeData.get();
    return out;
}

const char* CFramePipeline::RecordName(const _image_data_info_* rec) const {
    return rec == m_cam.m_records.m_pStreamData.get() ? "StreamData" : "FreezeData";
}

// Leaves out three steps of ProcessFrame: the data is already turned, and the histograms and
// display range stay as the last processed frame left them, so the frozen picture is drawn with
// that same range. The copy has a fixed length of kMaxFramePixels, so both raw buffers must be at
// least that long whatever the image size.
void CFramePipeline::FreezeRecord() QV_REQUIRES(m_cam.FrameLock()) {
    // The frame on screen, turned as the settings ask, becomes the frozen picture.
    std::copy_n(m_cam.m_records.m_pStreamData->m_raw.begin(), kMaxFramePixels,
                m_cam.m_records.m_pFreezeData->m_raw.begin());
    ConvertRawToTemp(PipelinePass::Freeze);
    ApplyTempCorrection(PipelinePass::Freeze);
    ApplyBoxBlur(PipelinePass::Freeze);
    ApplySharpening(PipelinePass::Freeze);
    UpdateROIStats(PipelinePass::Freeze);
    UpdateGreyImage(PipelinePass::Freeze);
    UpdatePalettedImage(PipelinePass::Freeze);
    UpdateIsoImage(PipelinePass::Freeze);
}

// Converts the raw data of each record in the pass with the selected measurement range, or range 0
// without options. A failed conversion does not stop the pass, and it is logged for the streaming
// record only, so a frozen pass does not report it twice.
void CFramePipeline::ConvertRawToTemp(PipelinePass pass) QV_REQUIRES(m_cam.FrameLock()) {
    const int range = m_cam.m_pOption ? m_cam.m_pOption->m_nRangeIdx.load() : 0;
    const std::size_t n =
        std::size_t(m_cam.m_records.m_pStreamData->m_nWidth) * m_cam.m_records.m_pStreamData->m_nHeight;
    // The streaming record keeps every frame's measured temperatures; the frozen record's are read only
    // as a local-correction ROI's source.
    const bool localSource = AnyLocalCorrection();
    for (_image_data_info_* rec : RecordsOf(pass)) {
        const auto err = m_cam.m_pIspApi->Raw2Temp(m_cam.m_pISP, rec->m_temp.data(), rec->m_raw.data(), range);
        if (err != SUCCESS && rec == m_cam.m_records.m_pStreamData.get())
            DebugTrace("[ %d ] QISPSDK_Raw2Temp Fail. [ Err : %s ]", m_cam.m_nScreenIdx,
                       CCameraDataInfo::GetISPErrorString(err));
        if (rec == m_cam.m_records.m_pStreamData.get() || localSource)
            std::copy_n(rec->m_temp.begin(), n, rec->m_tempUncorrected.begin());
    }
}

// The conditions must match those under which ApplyTempCorrection makes a ROI copy. If this
// returned false for such a ROI, its frozen copy would be built from temperatures saved in an
// earlier pass.
bool CFramePipeline::AnyLocalCorrection() const QV_REQUIRES(m_cam.FrameLock()) {
    for (int i = 0; i < kRoiCount; ++i) {
        const _roi_stats_info_& s = m_cam.m_records.m_pStreamData->m_roi[i];
        if (i != m_cam.GetFrameROIIdx() && s.m_bUsed && m_cam.m_records.m_pFreezeData->m_roi[i].m_bUsed &&
            s.ROI_LOCAL_PARAM)
            return true;
    }
    return false;
}

// Two kinds of correction run here. The frame's ROI applies the option values to the record's
// whole temperature image in place, while another ROI with local parameters corrects its own copy,
// taken from the uncorrected temperatures so that the two corrections do not add up.
void CFramePipeline::ApplyTempCorrection(PipelinePass pass) QV_REQUIRES(m_cam.FrameLock()) {
    const int range = m_cam.m_pOption ? m_cam.m_pOption->m_nRangeIdx.load() : 0;
    const std::size_t n =
        std::size_t(m_cam.m_records.m_pStreamData->m_nWidth) * m_cam.m_records.m_pStreamData->m_nHeight;
    for (int i = 0; i < kRoiCount; ++i) {
        _roi_stats_info_& s = m_cam.m_records.m_pStreamData->m_roi[i];
        _roi_stats_info_& f = m_cam.m_records.m_pFreezeData->m_roi[i];
        if (!s.m_bUsed || !f.m_bUsed)
            continue;
        if (i != m_cam.GetFrameROIIdx()) {
            // Passed on before the check, so that switching local parameters off reaches the
            // frozen record too.
            f.ROI_LOCAL_PARAM = s.ROI_LOCAL_PARAM;
            if (!s.ROI_LOCAL_PARAM)
                continue;
            // With emissivity 0.95, ambient temperature 20, transmission 1 and offset 0 the
            // converted temperatures are used unchanged and the engine call is skipped. The
            // comparison is exact, so even 0.951 counts as a correction.
            const bool own = s.ROI_EMISSIVITY != 0.95f || s.ROI_ATM_TEMP != 20.0f || s.ROI_ATM_TRANS != 1.0f ||
                             s.ROI_ZERO_OFFSET != 0.0f;
            const __qv_camera_isp_sdk_thermal_correction_information__ c{s.ROI_EMISSIVITY, s.ROI_ATM_TEMP,
                                                                         s.ROI_ATM_TRANS, s.ROI_ZERO_OFFSET};
            for (_image_data_info_* rec : RecordsOf(pass)) {
                _roi_stats_info_& roi = rec->m_roi[i];
                // Allocated on first use and at the maximum image size, so a later change of image
                // size needs no new buffer.
                if (roi.m_pLocalTemp.size() < n)
                    roi.m_pLocalTemp.assign(std::size_t(kMaxImageWidth) * kMaxImageHeight, 0.0f);
                // Copied afresh on each pass because TempCorr works in place; without this the
                // correction would be applied again to values already corrected.
                std::copy_n(rec->m_tempUncorrected.begin(), n, roi.m_pLocalTemp.begin());
                if (own)
                    m_cam.m_pIspApi->TempCorr(m_cam.m_pISP, roi.m_pLocalTemp.data(), &c, range);
            }
            continue;
        }
        if (!m_cam.m_pOption)
            continue;
        const __qv_camera_isp_sdk_thermal_correction_information__ c{
            m_cam.m_pOption->m_fEmissivity, m_cam.m_pOption->m_fAtmTemp, m_cam.m_pOption->m_fAtmTrans,
            m_cam.m_pOption->m_fZeroOffset};
        // Both records' frame ROI takes over the option values even when they are the neutral ones
        // below, so it shows the settings in force.
        for (auto* roi : {&s, &f}) {
            roi->ROI_EMISSIVITY = c.emissivity;
            roi->ROI_ATM_TEMP = c.ambient_temp;
            roi->ROI_ATM_TRANS = c.transmission;
            roi->ROI_ZERO_OFFSET = c.offset;
        }
        if (c.emissivity == 0.95f && c.ambient_temp == 20.0f && c.transmission == 1.0f && c.offset == 0.0f)
            continue;
        for (_image_data_info_* rec : RecordsOf(pass))
            m_cam.m_pIspApi->TempCorr(m_cam.m_pISP, rec->m_temp.data(), &c, range);
    }
}

// Filters the record's temperatures in place; a size of 0 or less means off. The ROI copies in
// m_pLocalTemp are not touched, so ROIs with local parameters are measured on unfiltered values.
void CFramePipeline::ApplyBoxBlur(PipelinePass pass) {
    const int size = m_cam.m_pOption ? m_cam.m_pOption->m_nBoxBlur.load() : 0;
    if (size <= 0)
        return;
    for (_image_data_info_* rec : RecordsOf(pass)) {
        const auto err = m_cam.m_pIspApi->BoxBlur(m_cam.m_pISP, rec->m_temp.data(), size);
        if (err != SUCCESS && rec == m_cam.m_records.m_pStreamData.get())
            DebugTrace("[ %d ] QISPSDK_BoxBlur Fail. [ Err : %s ] ", m_cam.m_nScreenIdx,
                       CCameraDataInfo::GetISPErrorString(err));
    }
}

// Works on the output of the blur, again on the record's temperatures only and not on the ROI
// copies.
void CFramePipeline::ApplySharpening(PipelinePass pass) {
    if (!m_cam.m_pOption || m_cam.m_pOption->m_nSharpenFilter.load() == 0)
        return;
    for (_image_data_info_* rec : RecordsOf(pass)) {
        const auto err = m_cam.m_pIspApi->SharpeningFilter(m_cam.m_pISP, rec->m_temp.data());
        if (err != SUCCESS && rec == m_cam.m_records.m_pStreamData.get())
            DebugTrace("[ %d ] QISPSDK_SharpeningFilter Fail. [ Err : %s ]", m_cam.m_nScreenIdx,
                       CCameraDataInfo::GetISPErrorString(err));
    }
}

// The range test stands before the indexing, so a slot of -1 gives false. Only the streaming
// record's copy is checked: the frozen one is filled in other passes and may still be empty, so
// callers that read it test it themselves.
bool CFramePipeline::UseLocalSource(int slot) const QV_REQUIRES(m_cam.FrameLock()) {
    return slot != m_cam.GetFrameROIIdx() && slot >= 0 && slot < kRoiCount &&
           m_cam.m_records.m_pStreamData->m_roi[slot].ROI_LOCAL_PARAM &&
           !m_cam.m_records.m_pStreamData->m_roi[slot].m_pLocalTemp.empty();
}

// Measures the used ROIs in the records of the pass. A Freeze pass leaves the streaming record's
// values and time stamps alone, and a Streaming pass leaves the frozen measurements alone but
// still passes on stamps, settings and names.
void CFramePipeline::UpdateROIStats(PipelinePass pass) QV_REQUIRES(m_cam.FrameLock()) {
    const bool player = m_cam.IsRecording();
    const bool frozenToo = pass != PipelinePass::Streaming;
    std::uint32_t tick = 0;
    _frame_time_ now{};
    if (pass != PipelinePass::Freeze) {
        // During playback the stamps come from the recording, so the statistics carry the time of
        // the recorded frame and not that of viewing it.
        tick = player ? m_cam.m_recording.LastFrameInfo().dwTick : TickCount();
        now = player ? m_cam.m_recording.LastFrameInfo().time : LocalTimeNow();
    }
    for (int i = 0; i < kRoiCount; ++i) {
        _roi_stats_info_& s = m_cam.m_records.m_pStreamData->m_roi[i];
        _roi_stats_info_& f = m_cam.m_records.m_pFreezeData->m_roi[i];
        if (!s.m_bUsed || !f.m_bUsed)
            continue;
        const bool local = UseLocalSource(i);
        __qv_camera_isp_sdk_roi_statistics__ st{};
        if (pass != PipelinePass::Freeze) {
            const auto err = m_cam.m_pIspApi->GetROIStats(
                m_cam.m_pISP, &st, local ? s.m_pLocalTemp.data() : m_cam.m_records.m_pStreamData->m_temp.data(), i);
            if (err != SUCCESS) {
                DebugTrace("[ %d ] QISPSDK_GetROIStats Fail. [ Err : %s ]", m_cam.m_nScreenIdx,
                           CCameraDataInfo::GetISPErrorString(err));
                // Leaves this ROI's earlier values in both records, since the frozen part below is
                // skipped as well.
                continue;
            }
            s.m_fMin = st.min_value;
            s.m_fMax = st.max_value;
            s.m_fAvg = st.mean;
            s.m_fStdDev = s.ROI_TYPE == 0 ? 0.0f : st.std_dev;
            s.m_ptMin.x = st.min_x;
            s.m_ptMin.y = st.min_y;
            s.m_ptMax.x = st.max_x;
            s.m_ptMax.y = st.max_y;
            s.m_nPixelCount = st.pixel_count;
            s.m_dwStatTick = tick;
            s.m_stStatTime = now;
        }

        // Falls back to the record's own temperatures while the frozen ROI copy has not been made
        // yet.
        const float* fsrc =
            local && !f.m_pLocalTemp.empty() ? f.m_pLocalTemp.data() : m_cam.m_records.m_pFreezeData->m_temp.data();
        if (frozenToo && m_cam.m_pIspApi->GetROIStats(m_cam.m_pISP, &st, fsrc, i) == SUCCESS) {
            f.m_fMin = st.min_value;
            f.m_fMax = st.max_value;
            f.m_fAvg = st.mean;
            f.m_fStdDev = st.std_dev;
            f.m_ptMin.x = st.min_x;
            f.m_ptMin.y = st.min_y;
            f.m_ptMax.x = st.max_x;
            f.m_ptMax.y = st.max_y;
            f.m_nPixelCount = st.pixel_count;
        }
        // On a Freeze pass these are the stamps of the last processed frame, which is the one
        // being frozen.
        f.m_dwStatTick = s.m_dwStatTick;
        f.m_stStatTime = s.m_stStatTime;
        f.ROI_EMISSIVITY = s.ROI_EMISSIVITY;
        f.ROI_ATM_TEMP = s.ROI_ATM_TEMP;
        f.ROI_ATM_TRANS = s.ROI_ATM_TRANS;
        f.ROI_ZERO_OFFSET = s.ROI_ZERO_OFFSET;
        f.ROI_NAME = s.ROI_NAME;
    }
}

// The pointer leads into the record's buffers, so it may be used only under the frame lock and
// before Publish swaps the temperatures away. An out-of-range ROI number gets the record's
// temperatures.
const float* CFramePipeline::HistogramSource(bool streaming, int roi) QV_REQUIRES(m_cam.FrameLock()) {
    _image_data_info_& rec = streaming ? *m_cam.m_records.m_pStreamData : *m_cam.m_records.m_pFreezeData;
    if (UseLocalSource(roi) && !rec.m_roi[roi].m_pLocalTemp.empty())
        return rec.m_roi[roi].m_pLocalTemp.data();
    return rec.m_temp.data();
}

// Chooses the temperature span for the grey picture. Mode 0 takes the limits in the options, mode
// 1 the selected ROI's minimum and maximum, mode 2 the histogram without its sparse tails; another
// value gives 0 to 0.
void CFramePipeline::CalcAGCRange(bool streaming) QV_REQUIRES(m_cam.FrameLock()) {
    if (!m_cam.m_pOption)
        return;
    float low = 0.0f, high = 0.0f;
    int mode = m_cam.m_pOption->m_nAGCMode.load();
    if (mode == 1) {
        const int sel = m_cam.m_firstSelected ? m_cam.m_firstSelected() : -1;
        if (sel >= 0 && sel < kRoiCount) {
            const _roi_stats_info_& roi =
                (streaming ? *m_cam.m_records.m_pStreamData : *m_cam.m_records.m_pFreezeData).m_roi[sel];
            low = roi.m_fMin;
            high = roi.m_fMax;
        } else {
            // Changes only the local variable, so the option stays at 1 and the ROI's limits apply
            // again once one is selected.
            mode = 2;
        }
    }
    if (mode == 0) {
        low = m_cam.m_pOption->m_fAGCMinTemp;
        high = m_cam.m_pOption->m_fAGCMaxTemp;
    } else if (mode == 2) {
        // Held for the whole scan, because the two pointers below lead into a histogram of the
        // guarded list.
        qv::MutexLock lock(m_cam.m_records.m_pStreamData->m_histLock);
        const _histogram_info_* histogram = m_cam.m_feeds.FindHistogram(0);
        const std::int32_t* counts = histogram ? histogram->m_counts.data() : nullptr;
        const float* edges = histogram ? histogram->m_edges.data() : nullptr;
        if (counts && edges) {
            const float n = float(m_cam.m_records.m_pStreamData->m_nWidth * m_cam.m_records.m_pStreamData->m_nHeight);
            // At 384 x 288 there are 110592 pixels, so bins under 11 counts are ignored as stray
            // pixels and a tail ends at 1105 counts. With counts 5, 600 and 700 the first bin is
            // skipped, 600 is too few, 1300 is enough, and low becomes edges[2].
            const int binThreshold = int(n * 0.0001f);
            const int tailThreshold = int(n * 0.01f);
            const int bins = m_cam.m_records.m_pStreamData->m_nHistogramBins;
            int sum = 0;
            for (int b = 0; b < bins; ++b) {
                if (counts[b] < binThreshold)
                    continue;
                sum += counts[b];
                if (sum >= tailThreshold) {
                    low = edges[b];
                    break;
                }
            }
            // The same search from the top down for the upper limit. A search that never reaches
            // the threshold leaves its limit at 0.
            sum = 0;
            for (int b = bins - 1; b >= 0; --b) {
                if (counts[b] < binThreshold)
                    continue;
                sum += counts[b];
                if (sum >= tailThreshold) {
                    high = edges[b];
                    break;
                }
            }
        }
        // Widens the span on both sides: 20 to 30 becomes 18.5 to 31.5. Without a histogram the
        // limits are still 0, and the result is -1.5 to 1.5.
        low -= 1.5f;
        high += 1.5f;
    } else if (mode != 1) {
        low = high = 0.0f;
    }
    m_cam.m_pOption->m_fAppliedLow = low;
    m_cam.m_pOption->m_fAppliedHigh = high;
    // Writing the limits back means that a later switch to mode 0 starts from the last automatic
    // range.
    m_cam.m_pOption->m_fAGCMinTemp = low;
    m_cam.m_pOption->m_fAGCMaxTemp = high;

    _image_data_info_& d = *m_cam.m_records.m_pStreamData;
    // Once ten values are stored, the write position points at the oldest one, which must leave
    // the sums before it is overwritten below. Until then only the count grows.
    if (d.m_nRingCount == 10) {
        d.m_fSumLow -= d.m_agcLows[d.m_nRingPos];
        d.m_fSumHigh -= d.m_agcHighs[d.m_nRingPos];
    } else {
        ++d.m_nRingCount;
    }
    d.m_agcLows[d.m_nRingPos] = low;
    d.m_agcHighs[d.m_nRingPos] = high;
    d.m_fSumLow += low;
    d.m_fSumHigh += high;
    d.m_nRingPos = std::uint16_t((d.m_nRingPos + 1) % 10);
    if (d.m_nRingCount == 1) {
        d.m_fSmoothLow = low;
        d.m_fSmoothHigh = high;
    } else {
        // Blends the mean of up to ten values with the previous result. Lows of 20 and then 30
        // give 0.6 * 25 + 0.4 * 20 = 23. UpdateGreyImage uses the applied limits, not these
        // smoothed ones.
        d.m_fSmoothLow = 0.6f * (d.m_fSumLow / d.m_nRingCount) + 0.4f * d.m_fSmoothLow;
        d.m_fSmoothHigh = 0.6f * (d.m_fSumHigh / d.m_nRingCount) + 0.4f * d.m_fSmoothHigh;
    }
}

// Both records of a Frozen pass are drawn with the same range, so their grey levels can be
// compared. The call also fills m_greyScale, which Publish copies into the frame.
void CFramePipeline::UpdateGreyImage(PipelinePass pass) {
    __qv_camera_isp_sdk_agc_config_param__ agc{};
    if (m_cam.m_pOption) {
        agc.mode = m_cam.m_pOption->m_nAGCScale;
        agc.temp_low = m_cam.m_pOption->m_fAppliedLow;
        agc.temp_high = m_cam.m_pOption->m_fAppliedHigh;
        agc.plateau_limit = m_cam.m_pOption->m_nAGCPlateau;
        // Scales the option to the engine's gain: a setting of 2 becomes 100.
        agc.detail_gain = float(m_cam.m_pOption->m_nAGCTDE.load()) * 50.0f;
    }
    agc.roi_index = 0;
    for (_image_data_info_* rec : RecordsOf(pass)) {
        const auto err = m_cam.m_pIspApi->GetGreyImage(m_cam.m_pISP, rec->m_grey.data(), rec->m_greyScale.data(),
                                                       rec->m_temp.data(), &agc);
        if (err != SUCCESS && rec == m_cam.m_records.m_pStreamData.get())
            DebugTrace("[ %d ] QISPSDK_GetGreyImage Fail. [ Err : %s ]", m_cam.m_nScreenIdx,
                       CCameraDataInfo::GetISPErrorString(err));
    }
}

// Colours m_grey, so it must follow UpdateGreyImage in the same pass; a change of palette then
// shows without converting temperatures again.
void CFramePipeline::UpdatePalettedImage(PipelinePass pass) {
    for (_image_data_info_* rec : RecordsOf(pass)) {
        const auto err = m_cam.m_pIspApi->GetPalettedImage(m_cam.m_pISP, rec->m_paletted.data(), rec->m_grey.data());
        if (err != SUCCESS)
            DebugTrace("[ %d ] QISPSDK_GetPaletteImage Fail. %s[ Err : %s ]", m_cam.m_nScreenIdx, RecordName(rec),
                       CCameraDataInfo::GetISPErrorString(err));
    }
}

// Must run after UpdatePalettedImage, since the coloured picture is one of its inputs. A failure
// is logged with the record's name and does not keep the frame from being published.
void CFramePipeline::UpdateIsoImage(PipelinePass pass) {
    for (_image_data_info_* rec : RecordsOf(pass)) {
        const auto err = m_cam.m_pIspApi->GetIsoImage(m_cam.m_pISP, rec->m_iso.data(), rec->m_paletted.data(),
                                                      rec->m_temp.data(), rec->m_grey.data());
        if (err != SUCCESS)
            DebugTrace("[ %d ] QISPSDK_GetIsoImage Fail. %s[ Err : %s ]", m_cam.m_nScreenIdx, RecordName(rec),
                       CCameraDataInfo::GetISPErrorString(err));
    }
}
