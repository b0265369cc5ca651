// Why the terminal may not open its serial device, and the fix that applies, in one text
// for the refusal's line.  permissionfacts() gathers what decides it (the device's owner,
// group and mode after its links, this process's user and groups, the groups the user
// database gives the user); permissiontext() turns them into the reason, so the choice of
// the fix is tested without devices.  Called by the Linux back end when open() says
// EACCES or EPERM.
#pragma once
#include <string>
#include <vector>

struct PermissionFacts {
    bool reached = true;               // false: a directory on the way may not be searched
    std::string owner, group;          // the device's owner and group, by name
    unsigned mode = 0;                 // its permission bits (07777)
    bool isowner = false;              // this process's user owns it
    bool ingroup = false;              // the device's group is among this process's groups
    bool ingroupdb = false;            // the user database puts the user in that group
    std::string user;                  // this process's user, by name
    std::vector<std::string> groups;   // this process's groups, by name, primary first
    std::vector<std::string> dbgroups; // the user's groups in the user database
};

PermissionFacts permissionfacts(const std::string &path);

// "no permission (owner root, group dialout, mode 0660; user varlmon, groups varlmon):
// add the user to group dialout: usermod -aG dialout varlmon, then log in again (a
// service: restart it)" and the like.
std::string permissiontext(const PermissionFacts &f);
