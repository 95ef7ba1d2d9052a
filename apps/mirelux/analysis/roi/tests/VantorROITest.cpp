// The ROI set over a fake image processor: names, slots, colours, placing, handles, deletion, worker.
#include "mireluxkit/ROIFixture.h"

#include "model/alarms/AlarmScheduleInfo.h"
#include "framework/util/UtilManager.h"
#include "testkit/TempDir.h"
#include "testkit/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <list>
#include <stop_token>
#include <thread>
#include <vector>

namespace {

using roitest::RoiRig;

std::uint32_t TableColor(int slot) {
    const QColor c = CUtilManager::GetInstance().RoiColor(slot);
    return std::uint32_t(c.red()) | (std::uint32_t(c.green()) << 8) | (std::uint32_t(c.blue()) << 16);
}

TEST(VantorROI, SlotsNamesAndColoursOfAdds) {
    RoiRig rig;
    rig.PlaceFrameROI();
    EXPECT_EQ(rig.roi.AddSpot({10, 10}, false, {}, 0), 1);
    EXPECT_EQ(rig.Rec(1).ROI_NAME, "Spot 1");
    EXPECT_EQ(rig.Rec(1).ROI_COLOR, TableColor(1));
    EXPECT_EQ(rig.roi.AddSpot({20, 20}, false, {}, 0), 2);
    EXPECT_EQ(rig.roi.AddSpot({30, 30}, false, {}, 0), 3);
    EXPECT_EQ(rig.roi.GetROICount(), 3);
    ASSERT_EQ(rig.messages.size(), 3u);
    EXPECT_EQ(rig.messages.back(), std::make_pair(1, 3));
    // The freed pool entry and the lowest free slot are taken again.
    rig.roi.DeleteROI(2, false);
    EXPECT_EQ(rig.roi.AddSpot({40, 40}, false, {}, 0), 2);
    EXPECT_EQ(rig.Rec(2).ROI_NAME, "Spot 2");
    EXPECT_EQ((*rig.cam.Records().FreezeROI(2)).ROI_NAME, "Spot 2");
    // Kinds share the slots, each with its own pool; a given name and colour are kept.
    EXPECT_EQ(rig.roi.AddLine({1, 1}, {5, 5}, false, {}, 0), 4);
    EXPECT_EQ(rig.Rec(4).ROI_NAME, "Line 1");
    EXPECT_EQ(rig.roi.AddEllipse({1, 1}, {5, 5}, true, "Oven", 0x123456, 9), 9);
    EXPECT_EQ(rig.Rec(9).ROI_NAME, "Oven");
    EXPECT_EQ(rig.Rec(9).ROI_COLOR, 0x123456u);
    EXPECT_EQ(rig.roi.AddSpot({1, 1}, false, {}, 0, 9), -1); // taken slot
}

TEST(VantorROI, RequestedNamesAreMadeUnique) {
    RoiRig rig;
    rig.roi.AddSpot({1, 1}, true, "Spot 1", 0);
    rig.roi.AddSpot({2, 2}, true, "Spot 1", 0);
    EXPECT_EQ(rig.Rec(1).ROI_NAME, "Spot 1 (1)");
    EXPECT_EQ(rig.roi.MakeROIName(0, "Spot 1"), "Spot 1 (2)");
    // Another kind's default name marks nothing in this kind's pool.
    EXPECT_EQ(rig.roi.MakeROIName(1, "Spot 5"), "Spot 5");
    EXPECT_EQ(rig.roi.PoolEntry(0, 4).m_bUsed, 0);
    EXPECT_EQ(rig.roi.MakeROIName(1, "Line 3"), "Line 3");
    EXPECT_EQ(rig.roi.PoolEntry(1, 2).m_bUsed, 1);
    EXPECT_TRUE(rig.roi.IsDefaultROIName("3x3 Spot 20"));
    EXPECT_FALSE(rig.roi.IsDefaultROIName("Spot 21"));
    EXPECT_TRUE(rig.roi.IsROINameUsed(5, "Spot 1"));
    EXPECT_FALSE(rig.roi.IsROINameUsed(0, "Spot 1"));
}

TEST(VantorROI, PoolsRunDryAndTheTableFills) {
    RoiRig rig;
    for (int n = 0; n < 20; ++n)
        ASSERT_EQ(rig.roi.MakeROIName(2, {}), FormatString("Rect %d", n + 1));
    EXPECT_EQ(rig.roi.MakeROIName(2, {}), "");
    EXPECT_EQ(rig.roi.AddRect({1, 1}, {5, 5}, false, {}, 0), 0);
    EXPECT_EQ(rig.Rec(0).ROI_NAME, ""); // added all the same
    for (int i = 1; i < kRoiCount; ++i)
        ASSERT_EQ(rig.roi.Add3x3Spot({i, i}, false, {}, 0), i);
    EXPECT_EQ(rig.roi.AddSpot({1, 1}, false, {}, 0), -1);
}

TEST(VantorROI, RefusedAddFreesItsNameAndRecord) {
    RoiRig rig;
    rig.isp.refuse = 1;
    rig.roi.AddSpot({1, 1}, false, {}, 0);
    EXPECT_EQ(rig.roi.AddPolygon({3, 3}, false, {}, 0, 1), -1);
    EXPECT_EQ(rig.roi.PoolEntry(4, 0).m_bUsed, 0);
    EXPECT_EQ(rig.Rec(1).m_bUsed, 0);
    EXPECT_EQ(rig.Rec(1).POINT_CNT, 0);
    EXPECT_EQ(rig.roi.GetROICount(), 1);
    EXPECT_EQ(rig.messages.size(), 1u);
    // The next add takes the same name.
    rig.isp.refuse = -1;
    EXPECT_EQ(rig.roi.AddPolygon({3, 3}, false, {}, 0), 1);
    EXPECT_EQ(rig.Rec(1).ROI_NAME, "Polygon 1");
}

TEST(VantorROI, PlacingClampsNormalisesAndKeepsLineDirection) {
    RoiRig rig;
    const int s3 = rig.roi.Add3x3Spot({0, 0}, false, {}, 0);
    EXPECT_EQ(rig.Rec(s3).LEFT, 1);
    EXPECT_EQ(rig.Rec(s3).TOP, 1);
    EXPECT_EQ(rig.Rec(s3).m_rcBound.left, 0);
    EXPECT_EQ(rig.Rec(s3).m_rcBound.bottom, 2);
    const int spot = rig.roi.AddSpot({900, -4}, false, {}, 0);
    EXPECT_EQ(rig.Rec(spot).LEFT, 639);
    EXPECT_EQ(rig.Rec(spot).TOP, 0);
    const int rect = rig.roi.AddRect({50, 60}, {10, 20}, false, {}, 0);
    EXPECT_EQ(rig.Rec(rect).LEFT, 10);
    EXPECT_EQ(rig.Rec(rect).TOP, 20);
    EXPECT_EQ(rig.Rec(rect).RIGHT, 50);
    EXPECT_EQ(rig.Rec(rect).BOTTOM, 60);
    const int dot = rig.roi.AddRect({7, 7}, {7, 7}, false, {}, 0);
    EXPECT_EQ(rig.Rec(dot).RIGHT, 8);
    EXPECT_EQ(rig.Rec(dot).BOTTOM, 8);
    const int line = rig.roi.AddLine({10, 90}, {80, 5}, false, {}, 0);
    EXPECT_EQ(rig.Rec(line).LEFT, 10);
    EXPECT_EQ(rig.Rec(line).TOP, 90);
    EXPECT_EQ(rig.Rec(line).m_pImagePoints[1].x, 80);
    EXPECT_EQ(rig.Rec(line).m_rcBound.top, 5);
    // The handles of a rectangle: 14 x 14 around the clockwise centres.
    const auto& h = rig.Rec(rect).m_pHandles;
    EXPECT_FLOAT_EQ(h[0].m_rcScreen.left, 30 - 7);
    EXPECT_FLOAT_EQ(h[0].m_rcScreen.top, 20 - 7);
    EXPECT_FLOAT_EQ(h[3].m_rcScreen.right, 50 + 7);
    EXPECT_FLOAT_EQ(h[6].m_rcScreen.bottom, 40 + 7);
    // The polygon bound with no vertex is the vertex count itself.
    _roi_stats_info_ empty;
    EXPECT_EQ(CVantorROI::GetPolygonBound(empty).right, 0);
}

TEST(VantorROI, NormalizeRemapsTheHandleForEveryFlip) {
    RoiRig rig;
    const int slot = rig.roi.AddRect({100, 100}, {200, 200}, false, {}, 0);
    // Rows: handle 0-7; columns: x swapped, y swapped, both.
    const int expected[8][3] = {{0, 4, 0}, {7, 3, 5}, {6, 2, 2}, {5, 1, 7}, {4, 0, 4}, {3, 7, 1}, {2, 6, 6}, {1, 5, 3}};
    const std::pair<_int_point_, _int_point_> flips[3] = {{{10, 0}, {0, 10}}, {{0, 10}, {10, 0}}, {{10, 10}, {0, 0}}};
    for (int handle = 0; handle < 8; ++handle) {
        for (int f = 0; f < 3; ++f) {
            const _float_point_ c = rig.Rec(slot).m_pScreenPoints[std::size_t(handle)];
            rig.roi.OnMouseMove({int(c.x), int(c.y)}, false, false, false); // hovering makes it the handle
            ASSERT_EQ(rig.roi.GetHandleIdx(), handle);
            _int_point_ a = flips[f].first, b = flips[f].second;
            EXPECT_EQ(rig.roi.NormalizePoints(a, b), f + 1);
            EXPECT_EQ(rig.roi.GetHandleIdx(), expected[handle][f]) << "handle " << handle << " flip " << f + 1;
            EXPECT_TRUE(a.x <= b.x && a.y <= b.y);
            rig.roi.OnMouseMove({400, 400}, false, false, false);
        }
    }
}

TEST(VantorROI, DraggedCornerCrossesOverAndBecomesTheOpposite) {
    RoiRig rig;
    const int slot = rig.roi.AddRect({100, 100}, {200, 200}, false, {}, 0);
    rig.roi.UpdateScreenPoints();
    // Hover the bottom-right handle, press, drag up and left across the top-left corner.
    EXPECT_EQ(rig.roi.OnMouseMove({200, 200}, false, false, false), 0);
    EXPECT_EQ(rig.roi.GetHandleIdx(), 3);
    rig.roi.OnLButtonDown({200, 200}, false);
    EXPECT_TRUE(rig.roi.IsResizing());
    EXPECT_EQ(rig.roi.OnMouseMove({50, 60}, false, false, false), 1);
    EXPECT_EQ(rig.roi.GetHandleIdx(), 7);
    const _roi_stats_info_& r = rig.Rec(slot);
    EXPECT_EQ(r.LEFT, 50);
    EXPECT_EQ(r.TOP, 60);
    EXPECT_EQ(r.RIGHT, 100);
    EXPECT_EQ(r.BOTTOM, 100);
    EXPECT_EQ(r.m_pHandles[7].m_bActive, 1);
    rig.roi.OnMouseMove({40, 30}, false, false, false);
    EXPECT_EQ(r.LEFT, 40);
    EXPECT_EQ(r.TOP, 30);
    EXPECT_EQ(r.RIGHT, 100);
    rig.roi.OnLButtonUp({40, 30}, false, false);
    EXPECT_FALSE(rig.roi.IsResizing());
}

// Every handle and flip through the remap table, driven by real drags on a rectangle.
TEST(VantorROI, HandleRemapTable) {
    struct Case {
        int handle;
        _int_point_ to;
        int remapped;
    };
    // Rectangle (100,100)-(200,200); x swapped: left of 100; y swapped: above 100.
    const Case cases[] = {
        {0, {150, 50}, 0},  {0, {150, 250}, 4}, {1, {50, 150}, 7},  {1, {150, 250}, 3}, {1, {50, 250}, 5},
        {2, {50, 150}, 6},  {3, {50, 150}, 5},  {3, {150, 50}, 1},  {3, {50, 50}, 7},   {4, {150, 50}, 0},
        {5, {250, 150}, 3}, {5, {150, 50}, 7},  {5, {250, 50}, 1},  {6, {250, 150}, 2}, {7, {250, 150}, 1},
        {7, {150, 250}, 5}, {7, {250, 250}, 3}, {2, {150, 150}, 2}, {4, {150, 150}, 4}, {6, {150, 150}, 6},
    };
    for (const Case& c : cases) {
        RoiRig rig;
        const int slot = rig.roi.AddRect({100, 100}, {200, 200}, false, {}, 0);
        const _float_point_ centre = rig.Rec(slot).m_pScreenPoints[std::size_t(c.handle)];
        const QPoint at(int(centre.x), int(centre.y));
        rig.roi.OnMouseMove(at, false, false, false);
        ASSERT_EQ(rig.roi.GetHandleIdx(), c.handle) << c.handle;
        rig.roi.OnLButtonDown(at, false);
        rig.roi.OnMouseMove({c.to.x, c.to.y}, false, false, false);
        EXPECT_EQ(rig.roi.GetHandleIdx(), c.remapped) << "handle " << c.handle << " to " << c.to.x << "," << c.to.y;
        const _rect_ b = rig.Rec(slot).m_rcBound;
        EXPECT_LT(b.left, b.right);
        EXPECT_LT(b.top, b.bottom);
    }
}

TEST(VantorROI, DeletingTheZoomROIKeepsTheCount) {
    RoiRig rig;
    rig.roi.AddSpot({1, 1}, false, {}, 0);
    const int zoom = rig.roi.AddRect({0, 0}, {10, 10}, true, "Zoom Image", 0);
    rig.roi.SetZoomROIIdx(zoom);
    const int before = rig.roi.GetROICount();
    rig.roi.DeleteROI(zoom, false);
    EXPECT_EQ(rig.roi.GetROICount(), before);
    EXPECT_EQ(rig.Rec(zoom).m_bUsed, 0);
    // The frozen copy is left alone.
    EXPECT_EQ((*rig.cam.Records().FreezeROI(zoom)).m_bUsed, 1);
}

TEST(RoiRecord, ResetAndCopyTouchWhatTheyOwn) {
    _roi_stats_info_ a, b;
    a.ROI_INDEX = 4;
    a.m_bUsed = 1;
    a.ROI_NAME = "A";
    a.m_nAlarmDrawIdx = 3;
    a.m_dwAlarmOnMask = 5;
    a.m_dwAlarmDrawMask = 5;
    a.m_ptGrabOffset = {1, 2, 3, 4};
    a.m_clrAlarmEmphasis = 9;
    a.m_pLocalTemp.assign(std::size_t(kMaxImageWidth) * kMaxImageHeight, 1.5f);
    b.CopyFrom(a, false);
    EXPECT_EQ(b.ROI_INDEX, 4);
    EXPECT_EQ(b.ROI_NAME, "A");
    EXPECT_EQ(b.m_dwAlarmOnMask.load(), 0u);
    EXPECT_EQ(b.m_ptGrabOffset[0], 0);
    EXPECT_TRUE(b.m_pLocalTemp.empty()); // no local correction: the 3 MB image is not copied
    a.ROI_LOCAL_PARAM = 1;
    b.CopyFrom(a, true);
    EXPECT_EQ(b.m_dwAlarmOnMask.load(), 5u);
    EXPECT_EQ(b.m_clrAlarmEmphasis.load(), 9u);
    EXPECT_EQ(b.m_dwAlarmDrawMask.load(), 0u);
    EXPECT_EQ(b.m_nAlarmDrawIdx.load(), -1);
    ASSERT_EQ(b.m_pLocalTemp.size(), std::size_t(1024) * 768); // the largest camera image
    EXPECT_EQ(b.m_pLocalTemp.back(), 1.5f);
    a.Reset();
    EXPECT_EQ(a.ROI_INDEX, 4);
    EXPECT_EQ(a.m_nAlarmDrawIdx.load(), 3); // until the worker's next pass
    EXPECT_EQ(a.m_dwAlarmOnMask.load(), 0u);
    EXPECT_EQ(a.ROI_NAME, "");
    EXPECT_FLOAT_EQ(a.ROI_EMISSIVITY, 0.95f);
}

// A camera start renews the records on its connect thread while the user saves the screen's ROIs
// to a file and its names are looked up: the set reads the records under the frame lock. Run under
// ThreadSanitizer (a read beside the renewal) and AddressSanitizer (a name read while it is cleared).
TEST(VantorROI, FileAndNamesReadWhileTheCameraStartRenewsTheRecords) {
    RoiRig rig;
    qvtest::TempDir dir;
    const std::filesystem::path file = dir.Path() / "screen.roi";
    int slot = -1;
    for (int i = 0; i < 4; ++i)
        ASSERT_GE(slot = rig.roi.AddSpot({10 + i, 10}, true, "Kiln door", 0x0000FF), 0);
    const QString name = rig.roi.GetROIName(slot);
    ASSERT_FALSE(name.isEmpty());
    // The reads go on until the connect thread has reset the records a few times: on a busy machine the
    // thread may start only after many rounds.
    std::atomic<int> resets{0};
    std::jthread connect([&](const std::stop_token& stop) {
        do {
            rig.cam.InitObject();
            ++resets;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        } while (!stop.stop_requested());
    });
    for (int round = 0; round < 300 || resets.load() < 3; ++round) {
        ASSERT_TRUE(rig.roi.SaveROIFile(file)) << round;
        const QString now = rig.roi.GetROIName(slot);
        EXPECT_TRUE(now.isEmpty() || now == name) << round;
        EXPECT_FALSE(rig.roi.IsROINameUsed(-1, "never given")) << round;
    }
    connect.request_stop();
    connect.join();
    platform::ui::DrainPosted();
    EXPECT_TRUE(rig.roi.GetROIName(slot).isEmpty());
    EXPECT_EQ(rig.roi.GetROICount(), 0);
}

std::shared_ptr<_alarm_schedule_info_> Alarm(int idx, int pos, std::uint32_t colour) {
    auto a = std::make_shared<_alarm_schedule_info_>(0, idx, pos);
    a->EMPHASIS_COLOR = colour;
    a->LINE_WIDTH = std::uint32_t(pos + 2);
    return a;
}

TEST(RoiAlarmLook, SmallestSequenceWinsAndTheZoomROIIsLeftOut) {
    RoiRig rig;
    const int a = rig.roi.AddSpot({1, 1}, false, {}, 0);
    const int zoom = rig.roi.AddRect({0, 0}, {5, 5}, false, {}, 0);
    rig.roi.SetZoomROIIdx(zoom);
    rig.Rec(a).m_dwAlarmOnMask = (1u << 2) | (1u << 5);
    rig.Rec(zoom).m_dwAlarmOnMask = 1u << 2;
    // No alarm manager: every record loses its look.
    rig.roi.UpdateAlarmLooks();
    EXPECT_EQ(rig.Rec(a).m_nAlarmDrawIdx.load(), -1);
    EXPECT_EQ(rig.Rec(a).m_dwAlarmOnMask.load(), 0u);

    std::list<std::shared_ptr<_alarm_schedule_info_>> alarms{Alarm(2, 1, 0xAA), Alarm(5, 0, 0xBB)};
    rig.roi.SetAlarmList(&alarms);
    rig.Rec(a).m_dwAlarmOnMask = (1u << 2) | (1u << 5);
    rig.Rec(zoom).m_dwAlarmOnMask = 1u << 2;
    rig.roi.UpdateAlarmLooks();
    EXPECT_EQ(rig.Rec(a).m_nAlarmDrawIdx.load(), 5);
    EXPECT_EQ(rig.Rec(a).m_clrAlarmEmphasis.load(), 0xBBu);
    ASSERT_TRUE(rig.roi.GetAlarmDisplay(a).has_value());
    EXPECT_EQ(rig.roi.GetAlarmDisplay(a)->m_nLineWidth, 2);
    EXPECT_EQ(rig.Rec(zoom).m_nAlarmDrawIdx.load(), -1);
    // An index without an alarm clears the look.
    rig.Rec(a).m_dwAlarmOnMask = 1u << 7;
    rig.roi.UpdateAlarmLooks();
    EXPECT_EQ(rig.Rec(a).m_nAlarmDrawIdx.load(), -1);
}

// An alarm thread turns its bit on and off without the frame lock while passes run: a pass that read
// the mask before the bit came on must not clear it afterwards (the look would flicker off until the
// alarm's next evaluation). Each round sets the bit, lets two passes end, and finds the bit still set.
TEST(RoiAlarmLook, APassNeverClearsABitThatCameOnAfterItRead) {
    RoiRig rig;
    std::vector<int> spots;
    for (int x = 10; spots.size() < std::size_t(kRoiCount); x += 10) {
        const int slot = rig.roi.AddSpot({x, 10}, false, {}, 0);
        if (slot < 0)
            break;
        spots.push_back(slot);
    }
    ASSERT_EQ(spots.size(), std::size_t(kRoiCount));
    std::list<std::shared_ptr<_alarm_schedule_info_>> alarms{Alarm(3, 0, 0xAA)};
    rig.roi.SetAlarmList(&alarms, &rig.cam.m_alarmListLock);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        while (!done.load())
            rig.roi.UpdateAlarmLooks();
    });
    // Spins rather than polls: a round lasts a few passes of microseconds each.
    const auto passesEnd = [&](std::uint64_t from) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (rig.roi.GetPassCount() < from + 2)
            if (std::chrono::steady_clock::now() > end)
                return false;
        return true;
    };
    constexpr std::uint32_t bit = 1u << 3;
    int lost = 0;
    for (int round = 0; round < 2000; ++round) {
        const std::uint64_t from = rig.roi.GetPassCount();
        for (int slot : spots)
            rig.Rec(slot).m_dwAlarmOnMask.fetch_or(bit);
        if (!passesEnd(from)) {
            ADD_FAILURE() << "the passes stopped in round " << round;
            break;
        }
        for (int slot : spots) {
            if (!(rig.Rec(slot).m_dwAlarmOnMask.load() & bit))
                ++lost;
            rig.Rec(slot).m_dwAlarmOnMask.fetch_and(~bit);
        }
    }
    done = true;
    worker.join();
    EXPECT_EQ(lost, 0) << "bits lost in 2000 rounds of " << kRoiCount << " ROIs";
}

// Painting asks for a ROI's alarm look while the stream thread holds the frame lock over a frame: the
// answer comes at once, from the paint's copy of the ROIs, and a ROI deleted meanwhile has none.
TEST(RoiAlarmLook, TheLookIsAnsweredWhileAFrameHoldsTheLock) {
    RoiRig rig;
    const int kept = rig.roi.AddSpot({1, 1}, false, {}, 0);
    const int gone = rig.roi.AddSpot({5, 5}, false, {}, 0);
    std::list<std::shared_ptr<_alarm_schedule_info_>> alarms{Alarm(2, 0, 0xAA)};
    rig.roi.SetAlarmList(&alarms);
    rig.Rec(kept).m_dwAlarmOnMask = rig.Rec(gone).m_dwAlarmOnMask = 1u << 2;
    rig.roi.UpdateAlarmLooks();
    rig.roi.DeleteROI(gone, false); // its look stays in the record until the worker's next pass
    ASSERT_EQ(rig.Rec(gone).m_nAlarmDrawIdx.load(), 2);

    std::atomic<bool> held{false}, painted{false};
    std::thread frame([&] {
        qv::WriteLock lock(rig.cam.FrameLock());
        held = true;
        while (!painted)
            std::this_thread::yield();
    });
    while (!held)
        std::this_thread::yield();
    const auto look = rig.roi.GetAlarmDisplay(kept);
    const auto none = rig.roi.GetAlarmDisplay(gone);
    painted = true;
    frame.join();
    ASSERT_TRUE(look.has_value());
    EXPECT_EQ(look->m_clrEmphasis, 0xAAu);
    EXPECT_EQ(look->m_nLineWidth, 2);
    EXPECT_FALSE(none.has_value());
}

TEST(RoiAlarmLook, NoPassBetweenPauseAndResumeAndStopEndsAPausedWorker) {
    RoiRig rig;
    const int a = rig.roi.AddSpot({1, 1}, false, {}, 0);
    auto list1 = std::make_unique<std::list<std::shared_ptr<_alarm_schedule_info_>>>();
    list1->push_back(Alarm(1, 0, 0x11));
    rig.roi.SetAlarmList(list1.get());
    ASSERT_TRUE(rig.roi.StartThread());
    std::atomic<bool> stop{false};
    // An alarm thread keeps switching the alarm on.
    std::thread alarmThread([&] {
        while (!stop)
            rig.Rec(a).m_dwAlarmOnMask.fetch_or(1u << 1);
    });
    for (int round = 0; round < 20; ++round) {
        const std::uint64_t start = rig.roi.GetPassCount();
        if (!qvtest::WaitFor([&] { return rig.roi.GetPassCount() > start; })) {
            ADD_FAILURE() << "the worker made no pass in round " << round;
            break; // the alarm thread still has to be stopped below
        }
        rig.roi.PauseThread();
        const std::uint64_t paused = rig.roi.GetPassCount();
        // The manager frees the list the worker reads and puts a new one in place.
        auto list2 = std::make_unique<std::list<std::shared_ptr<_alarm_schedule_info_>>>();
        list2->push_back(Alarm(1, 0, 0x22 + std::uint32_t(round)));
        rig.roi.SetAlarmList(list2.get());
        list1 = std::move(list2);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(rig.roi.GetPassCount(), paused);
        rig.roi.ResumeThread();
    }
    rig.roi.PauseThread();
    rig.roi.StopThread(); // returns although paused
    EXPECT_FALSE(rig.roi.IsThreadRunning());
    stop = true;
    alarmThread.join();
}

// The worker's pass, the camera's publish and the GUI's adds and deletes all meet in the records;
// the camera start also renews the records under the same lock. Run under ThreadSanitizer (a race
// or a lock-order inversion) and AddressSanitizer (a pass writing into renewed records).
TEST(RoiAlarmLook, PassesRunWhileTheScreenEditsAndTheCameraPublishes) {
    RoiRig rig;
    std::list<std::shared_ptr<_alarm_schedule_info_>> alarms{Alarm(1, 0, 0x33)};
    rig.roi.SetAlarmList(&alarms, &rig.cam.m_alarmListLock);
    // Short breaks as the real threads take, so the editing thread gets the lock as often.
    std::jthread worker([&](const std::stop_token& stop) {
        while (!stop.stop_requested()) {
            rig.roi.UpdateAlarmLooks();
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    std::jthread publisher([&](const std::stop_token& stop) {
        while (!stop.stop_requested()) {
            rig.cam.PublishFrame();
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    for (int round = 0; round < 150; ++round) {
        if (round % 50 == 0) {
            rig.cam.InitObject();
            CCameraDataInfo::EditRecords records(rig.cam);
            records.Stream().m_nWidth = records.Freeze().m_nWidth = 640;
            records.Stream().m_nHeight = records.Freeze().m_nHeight = 480;
        }
        const int slot = rig.roi.AddSpot({round % 600, 10}, false, {}, 0);
        ASSERT_GE(slot, 0) << round;
        rig.Rec(slot).m_dwAlarmOnMask.fetch_or(1u << 1);
        if (round % 5 != 0)
            rig.roi.DeleteROI(slot, false);
    }
    const std::uint64_t passes = rig.roi.GetPassCount();
    while (rig.roi.GetPassCount() < passes + 2)
        std::this_thread::yield();
    worker.request_stop();
    publisher.request_stop();
    worker.join();
    publisher.join();

    // The ROIs left on the screen carry the alarm's look after a whole pass.
    int kept = 0;
    for (int slot = 0; slot < kRoiCount; ++slot) {
        if (!rig.Rec(slot).m_bUsed)
            continue;
        ++kept;
        rig.Rec(slot).m_dwAlarmOnMask = 1u << 1;
    }
    rig.roi.UpdateAlarmLooks();
    ASSERT_GT(kept, 0);
    for (int slot = 0; slot < kRoiCount; ++slot) {
        if (rig.Rec(slot).m_bUsed) {
            EXPECT_EQ(rig.Rec(slot).m_clrAlarmEmphasis.load(), 0x33u) << slot;
        }
    }
}

} // namespace
