#pragma once

#include <fstream>
#include <string>

#include <sys/types.h>

// Whether thread tid of this process sleeps in the kernel now (state S of /proc): a thread
// blocked on a condition variable or a lock does; one running, or ready to run because it has
// just been woken, does not. Tests wait for it, instead of for a while, to know that another
// thread has reached the wait it is meant to be held in.
inline bool Asleep(pid_t tid)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The state follows the thread's name, which is in parentheses and may hold anything.
    const size_t name = line.rfind(')');
    return name != std::string::npos && name + 2 < line.size() && line[name + 2] == 'S';
}
