#pragma once
// The few Mach task-port calls the system makes: a port name for the own
// task and giving back a send right that IOKit handed out (the main port).
#include <cstdint>

typedef unsigned int mach_port_t;
typedef mach_port_t mach_port_name_t;
typedef mach_port_t task_t;
typedef mach_port_t task_port_t;
typedef mach_port_t ipc_space_t;
typedef int kern_return_t;

#define MACH_PORT_NULL ((mach_port_t)0)

#define KERN_SUCCESS 0
#define KERN_INVALID_ARGUMENT 4
#define KERN_FAILURE 5
#define KERN_INVALID_NAME 15
#define KERN_INVALID_RIGHT 17

extern "C" {

// The own task. Needs no deallocation; the stand-in does not count it.
mach_port_t mach_task_self(void);

// Drops one user reference of a port right that `task` holds. The stand-in
// counts every port it hands out; a port given back twice aborts.
kern_return_t mach_port_deallocate(ipc_space_t task, mach_port_name_t name);

} // extern "C"
