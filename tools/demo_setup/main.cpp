// demo_setup DB_FILE GROUP_NAME CAMERA_IP [ALIAS]
// Adds a group with one camera to the group database unless a group of that name exists.
// `make run` uses it so a fresh build has something to open.
#include "framework/db/DBManager.h"
#include "framework/db/GroupManager.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: demo_setup DB_FILE GROUP_NAME CAMERA_IP [ALIAS]\n");
        return 2;
    }
    const std::string name = argv[2];
    const std::string ip = argv[3];
    const std::string alias = argc == 5 ? argv[4] : "Camera 1";

    CDBManager db;
    CGroupManager groups(db);
    if (groups.ConnectDB(argv[1]) != 1) {
        std::fprintf(stderr, "demo_setup: cannot open the group database '%s'\n", argv[1]);
        return 1;
    }
    groups.InitLoadDB();
    if (groups.GroupNameExists(name)) {
        std::printf("demo_setup: group '%s' is there already\n", name.c_str());
        return 0;
    }
    _group_info_* group = groups.CreatePendingGroup();
    group->strName = name;
    group->nColor = 0;
    auto camera = std::make_unique<_camera_info_>();
    camera->strIP = ip;
    camera->nPort = 15001;
    camera->strAlias = alias;
    camera->strModel = "RV";
    camera->strName = "Simulated camera";
    groups.AddPendingCamera(std::move(camera));
    if (!groups.AddGroup()) {
        std::fprintf(stderr, "demo_setup: the group '%s' could not be stored\n", name.c_str());
        return 1;
    }
    // The demo camera starts on the iron palette (engine palette 0) so the first picture is in colour.
    const std::vector<SqlValue> keys{name};
    db.ExecuteQuery(SqlStatement("UPDATE CONFIG_INFO SET PALETTE = 0 WHERE GROUP_ID IN "
                                 "(SELECT GROUP_ID FROM GROUP_INFO WHERE GROUP_NAME = ?)",
                                 keys),
                    true);
    std::printf("demo_setup: group '%s' with the camera at %s added\n", name.c_str(), ip.c_str());
    return 0;
}
