/*
 * Finds out why this process may not open a device and words the remedy. permissionfacts makes the
 * system calls and reduces users, groups and mode to plain values; permissiontext works from those
 * values alone. Groups are compared by the text that groupname gives: a name or, for an id without
 * one, its number. The process's groups and the database's are kept apart, because a difference
 * between them calls for a new login.
 */
#include "terminal/serial/permission.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace {

std::string username(uid_t uid) {
    struct passwd *pw = getpwuid(uid);
    return pw ? pw->pw_name : std::to_string(uid);
}

std::string groupname(gid_t gid) {
    struct group *gr = getgrgid(gid);
    return gr ? gr->gr_name : std::to_string(gid);
}

bool has(const std::vector<std::string> &v, const std::string &s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

std::string joined(const std::vector<std::string> &v) {
    std::string out;
    for (const std::string &s : v)
        out += (out.empty() ? "" : " ") + s;
    return out.empty() ? "none" : out;
}

std::string octal(unsigned mode) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04o", mode & 07777);
    return buf;
}

// Read and write for the class whose bits are at shift (6 owner, 3 group, 0 others).
bool readwrite(unsigned mode, int shift) {
    // Both bits must be set: mode 0640 at shift 3 gives 4, read alone, so the result is false.
    return ((mode >> shift) & 06) == 06;
}

} // namespace

PermissionFacts permissionfacts(const std::string &path) {
    PermissionFacts f;
    uid_t uid = geteuid();
    f.user = username(uid);
    gid_t gid = getegid();
    f.groups.push_back(groupname(gid));
    // This call only asks for the count. Should the second one fail, n is -1 and the loop adds
    // nothing. The effective group is already in front, so the loop skips it.
    int n = getgroups(0, nullptr);
    std::vector<gid_t> list(n > 0 ? std::size_t(n) : 0);
    if (n > 0) n = getgroups(n, list.data());
    for (int i = 0; i < n; ++i)
        if (list[std::size_t(i)] != gid && !has(f.groups, groupname(list[std::size_t(i)])))
            f.groups.push_back(groupname(list[std::size_t(i)]));
    if (struct passwd *pw = getpwuid(uid)) {
        int count = 64;
        std::vector<gid_t> db(64);
        // With more than 64 groups the call fails and puts the number needed in count, so the list
        // grows and is filled again. The loop stops at the list's size too, in case the second
        // call reports still more.
        if (getgrouplist(pw->pw_name, pw->pw_gid, db.data(), &count) < 0 && count > 0) {
            db.resize(std::size_t(count));
            getgrouplist(pw->pw_name, pw->pw_gid, db.data(), &count);
        }
        for (int i = 0; i < count && i < int(db.size()); ++i)
            f.dbgroups.push_back(groupname(db[std::size_t(i)]));
    }
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        // Only a refused search clears reached; after another error, such as ENOENT, it stays true
        // with owner and group empty and mode 0.
        f.reached = errno != EACCES;
        return f;
    }
    f.owner = username(st.st_uid);
    f.group = groupname(st.st_gid);
    f.mode = st.st_mode & 07777;
    f.isowner = st.st_uid == uid;
    f.ingroup = has(f.groups, f.group);
    f.ingroupdb = has(f.dbgroups, f.group);
    return f;
}

std::string permissiontext(const PermissionFacts &f) {
    std::string who = "user " + f.user + ", groups " + joined(f.groups);
    if (!f.reached)
        return "no permission (" + who +
               "): a directory on the way to the device may not be searched by the user: "
               "let it (chmod o+x on it) or name the device by another path";
    std::string facts = "no permission (owner " + f.owner + ", group " + f.group + ", mode " +
                        octal(f.mode) + "; " + who + "): ";
    // The kernel judges an owner by the owner bits alone, even where the group bits allow more, so
    // this case comes first.
    if (f.isowner) {
        if (!readwrite(f.mode, 6)) return facts + "let the owner read and write it: chmod u+rw";
    } else if (readwrite(f.mode, 3)) {
        // This must precede the usermod advice: a user already added to the group in the database
        // only lacks it in this process.
        if (!f.ingroup && f.ingroupdb)
            return facts + "the user is in group " + f.group +
                   " since this process started: log in again (a service: restart it)";
        if (!f.ingroup)
            return facts + "add the user to group " + f.group + ": usermod -aG " + f.group + " " +
                   f.user + ", then log in again (a service: restart it)";
    } else if (!readwrite(f.mode, 0)) {
        // The group may not read and write it: give the device a group of the user's.
        std::string mine = has(f.dbgroups, "dialout") ? "dialout"
                           : f.ingroup || f.ingroupdb ? f.group
                                                      : "dialout";
        std::string fix = "its group may not read and write it: let it be group " + mine +
                          " with mode 0660 (a udev rule: GROUP=\"" + mine +
                          "\", MODE=\"0660\"; devsim: --group " + mine + " --mode 0660)";
        // With mode 0600, group root and a user in neither root nor dialout, mine is dialout and
        // usermod is advised too.
        if (!has(f.dbgroups, mine) && !f.ingroup)
            fix += ", and add the user to group " + mine + ": usermod -aG " + mine + " " + f.user;
        return facts + fix;
    }
    // The bits allow it: something else refuses (an access control list, a security module).
    return facts + "the mode allows it, so an access control list or a security module refuses "
                   "it: see getfacl and the system's log";
}
