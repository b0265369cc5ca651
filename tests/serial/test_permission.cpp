// The reason given for a device the terminal may not open: the facts it names, and the
// one fix that applies to them.
#include <gtest/gtest.h>

#include <string>

#include "terminal/serial/permission.h"

namespace {

PermissionFacts facts(std::string owner, std::string group, unsigned mode, bool ingroup,
                      bool ingroupdb, std::vector<std::string> groups,
                      std::vector<std::string> dbgroups) {
    PermissionFacts f;
    f.owner = std::move(owner);
    f.group = std::move(group);
    f.mode = mode;
    f.ingroup = ingroup;
    f.ingroupdb = ingroupdb;
    f.user = "varlmon";
    f.groups = std::move(groups);
    f.dbgroups = std::move(dbgroups);
    return f;
}

TEST(Permission, TheFixThatApplies) {
    PermissionFacts owned = facts("varlmon", "varlmon", 0200, true, true, {"varlmon"}, {"varlmon"});
    owned.isowner = true;
    PermissionFacts hidden = facts("", "", 0, false, false, {"varlmon", "dialout"}, {});
    hidden.reached = false;
    struct {
        const char *name;
        PermissionFacts f;
        std::string head, fix;
    } rows[] = {
        // A USB adapter as udev makes it, the user not in its group.
        {"not in the device's group",
         facts("root", "dialout", 0660, false, false, {"varlmon"}, {"varlmon"}),
         "owner root, group dialout, mode 0660; user varlmon, groups varlmon",
         "add the user to group dialout: usermod -aG dialout varlmon, then log in again"},
        // Added to the group after this process started: only a new login helps.
        {"in the group since the start",
         facts("root", "dialout", 0660, false, true, {"varlmon"}, {"varlmon", "dialout"}),
         "groups varlmon)", "the user is in group dialout since this process started: log in"},
        // The first report's case: root's 0600 device, the user in dialout already.
        {"root's 0600 device",
         facts("root", "root", 0600, false, false, {"varlmon", "dialout"}, {"varlmon", "dialout"}),
         "owner root, group root, mode 0600; user varlmon, groups varlmon dialout",
         "its group may not read and write it: let it be group dialout with mode 0660 (a udev "
         "rule: GROUP=\"dialout\", MODE=\"0660\"; devsim: --group dialout --mode 0660)"},
        // A pseudo-terminal (tty, 0620), the user in no fitting group at all.
        {"a pseudo-terminal, no group of the user's",
         facts("root", "tty", 0620, false, false, {"nogroup"}, {"nogroup"}),
         "mode 0620; user varlmon, groups nogroup",
         "let it be group dialout with mode 0660 (a udev rule: GROUP=\"dialout\", MODE=\"0660\"; "
         "devsim: --group dialout --mode 0660), and add the user to group dialout: usermod -aG "
         "dialout varlmon"},
        // The device's group is the user's, but it lacks the bits: that group, not dialout.
        {"own group without the bits",
         facts("root", "lab", 0640, true, true, {"varlmon", "lab"}, {"varlmon", "lab"}),
         "group lab, mode 0640", "let it be group lab with mode 0660"},
        {"owner without the bits", owned, "owner varlmon", "let the owner read and write it"},
        {"mode allows it", facts("root", "dialout", 0660, true, true, {"dialout"}, {"dialout"}),
         "mode 0660", "an access control list or a security module"},
        {"a directory closed on the way", hidden, "user varlmon, groups varlmon dialout",
         "a directory on the way to the device may not be searched by the user"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        std::string text = permissiontext(r.f);
        EXPECT_EQ(text.rfind("no permission (", 0), 0u) << text;
        EXPECT_NE(text.find(r.head), std::string::npos) << text;
        EXPECT_NE(text.find(r.fix), std::string::npos) << text;
    }
}

} // namespace
