/*
 * Holds the updater's screen texts in six tables built at compile time and finds them by number. A
 * language code is first turned into a table offset; the base, that offset and a text key then add
 * up to the id a lookup takes. The lookup undoes the sum table by table, so nothing is stored
 * between calls and no set-up is needed. A code or id with no match gives a fallback value, not an
 * error.
 */
#include "LangTable.h"

#include <array>
#include <string_view>
#include <utility>

namespace fennrick {

namespace {

// One text in UTF-8, which LangText decodes as such. A "\n" inside it is a line break in the text.
struct Row {
    int key;
    const char* text;
};

// Keys 5 and 6 have no row here or in the other five tables. A new key needs a row in all six, or
// the languages without it show "#<id>" in its place.
constexpr Row kKor[] = {
    {0, "신규 버전을 확인 중입니다."},
    {1, "현재 사용자가 많아\n접속이 지연되고 있습니다.\n잠시 후에 시도해 주세요..."},
    {2, "현재 최신버전입니다."},
    {3, "업데이트 정보를 불러오는 중입니다."},
    {4, "서버에서 업데이트 정보를\n찾을 수 없습니다."},
    {7, "파일명"},
    {8, "남은시간"},
    {9, "경과시간"},
    {10, "전송량"},
    {11, "전송속도"},
    {12, "잠시 후 창이 닫힙니다. (%d)"},
    {13, "확인"},
    {14, "초기화 정보가 옳바르지 않습니다."},
    {15, "업데이트가 설치되지 않았습니다."},
    {16, "업데이트 확인에 실패했습니다."},
};

constexpr Row kChnSc[] = {
    {0, "正在检查程序版本"},
    {1, "由于用户太多，连接被延迟。\n请几分钟后再试…"},
    {2, "不需要更新。"},
    {3, "正在加载更新信息。"},
    {4, "从服务器上找不到更新信息。"},
    {7, "文件名"},
    {8, "剩余时间"},
    {9, "运行时间"},
    {10, "传输量"},
    {11, "传输速率"},
    {12, "窗口即将关闭。(%d)"},
    {13, "已确认"},
    {14, "初始化信息不正确。"},
    {15, "更新未安装。"},
    {16, "更新检查失败。"},
};

constexpr Row kJpn[] = {
    {0, "新しいバージョンを確認中です。"},
    {1, "現在ユーザーが多いため\n接続が遅延中です。\nしばらくしてから試してください..."},
    {2, "現在最新バージョンです。"},
    {3, "アップデート情報を読み込み中です。"},
    {4, "サーバーでアップデート情報を\n見つかりません。"},
    {7, "ファイル名"},
    {8, "残り時間"},
    {9, "経過時間"},
    {10, "伝送量"},
    {11, "伝送速度"},
    {12, "しばらく後にウィンドウが閉じます。(%d)"},
    {13, "確認"},
    {14, "初期化情報が正しくありません。"},
    {15, "アップデートは\nインストールされませんでした。"},
    {16, "アップデートの確認に\n失敗しました。"},
};

constexpr Row kEng[] = {
    {0, "Checking program version."},
    {1, "The connection is being delayed\nbecause there are many users at the moment.\nPlease try in a few minutes…"},
    {2, "No updates required."},
    {3, "Loading update information."},
    {4, "Can't find update information\nfrom the server."},
    {7, "FileName"},
    {8, "Time left"},
    {9, "Elapsed time"},
    {10, "Transmission volume"},
    {11, "Transmission Rate"},
    {12, "Window will close shortly. (%d)"},
    {13, "Confirmed"},
    {14, "Initialization information is incorrect."},
    {15, "The update was not installed."},
    {16, "The update check failed."},
};

constexpr Row kRus[] = {
    {0, "Проверка версии программы"},
    {1, "Соединение задерживается из-за\nбольшого количества пользователей\nПодключитесь позже…"},
    {2, "Обновлений не надо"},
    {3, "Загрузка обновления"},
    {4, "Обновление не находится\nс сервера"},
    {7, "Имя файла"},
    {8, "Время прошло"},
    {9, "Время истекло"},
    {10, "Значение пропускания"},
    {11, "Скорость пропускания"},
    {12, "Окно скоро закроется (%d)"},
    {13, "Ок"},
    {14, "Инициализация не верна"},
    {15, "Обновление не установлено"},
    {16, "Проверка обновлений не удалась"},
};

// Simplified Chinese texts in traditional characters.
constexpr Row kChnTc[] = {
    {0, "正在檢查程序版本"},
    {1, "由於用戶太多，連接被延遲。\n請幾分鐘後再試…"},
    {2, "目前正在使用\n最新版本。"},
    {3, "正在加載更新信息。"},
    {4, "從服務器上找不到更新信息。"},
    {7, "文件名"},
    {8, "剩餘時間"},
    {9, "運行時間"},
    {10, "傳輸量"},
    {11, "傳輸速率"},
    {12, "窗口即將關閉。(%d)"},
    {13, "已確認"},
    {14, "初始化信息不正確。"},
    {15, "更新未安裝。"},
    {16, "更新檢查失敗。"},
};

// Gives the row arrays, which may differ in length, one common type so that a single loop can
// search them.
struct Table {
    int offset;
    const Row* rows;
    std::size_t count;
};

// N is deduced from the array, so the count follows when rows are added or removed.
template <std::size_t N>
constexpr Table MakeTable(int offset, const Row (&rows)[N]) {
    return {offset, rows, N};
}

// Offsets lie 1000 apart and keys stay below 1000, so an id falls into one table at most.
constexpr Table kTables[] = {
    MakeTable(0, kKor),    MakeTable(1000, kChnSc), MakeTable(2000, kJpn),
    MakeTable(3000, kEng), MakeTable(4000, kRus),   MakeTable(5000, kChnTc),
};

// "chn" and "chn_sc" both lead to the simplified Chinese table; the offsets must match those in
// kTables.
constexpr std::pair<std::string_view, int> kCodes[] = {
    {"kor", 0}, {"chn_sc", 1000}, {"chn", 1000}, {"jpn", 2000}, {"eng", 3000}, {"rus", 4000}, {"chn_tc", 5000},
};

} // namespace

// The comparison is case-sensitive. An unknown code gets 0, which is also the Korean offset, so a
// caller cannot tell the two apart.
int LanguageOffset(const std::string& code) {
    for (const auto& [name, offset] : kCodes)
        if (code == name)
            return offset;
    return 0;
}

QString LangText(int id) {
    for (const Table& table : kTables) {
        // Id 13012 gives 3012, 2012 and 1012 for the first three tables, all out of range, then 12
        // for the English one: the countdown text.
        const int key = id - kStringBase - table.offset;
        if (key < 0 || key >= 1000)
            continue;
        for (std::size_t i = 0; i < table.count; ++i)
            if (table.rows[i].key == key)
                return QString::fromUtf8(table.rows[i].text);
    }
    // Reached for an id outside the tables' ranges or a key without a row: 13005 comes back as
    // "#13005".
    return QStringLiteral("#%1").arg(id);
}

} // namespace fennrick
