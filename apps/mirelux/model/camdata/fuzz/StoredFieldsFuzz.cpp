// libFuzzer entry for text fields read back from the group database: an ROI's polygon, an alarm's ROI
// combination and its times. Whatever the text, the polygon keeps its bound and a combination names
// only the alarm's four conditions.
#include "model/alarms/AlarmScheduleInfo.h"
#include "model/camdata/StoredFields.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (stored_fields::ParsePolygon(text, kRoiMaxPoints).size() > std::size_t(kRoiMaxPoints))
        std::abort();
    (void)stored_fields::ParseDateTime(text);

    const std::vector<std::string> tokens = ParseCombination(text);
    if (tokens.size() > text.size())
        std::abort();
    for (const std::string& token : tokens) {
        const int index = GetConditionIndex(token);
        if (index < -1 || index >= kAlarmMaxConditions)
            std::abort();
    }
    bool results[kAlarmMaxConditions] = {};
    for (int i = 0; i < kAlarmMaxConditions; ++i)
        results[i] = size > 0 && ((data[0] >> i) & 1) != 0;
    (void)CombineConditions(tokens, results);
    // With no condition met, no combination is met (a single token stands for the first condition).
    bool none[kAlarmMaxConditions] = {};
    if (CombineConditions(tokens, none))
        std::abort();
    return 0;
}
