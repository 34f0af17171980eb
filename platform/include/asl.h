#pragma once
// The system-log entry the device library traces through. The stand-in
// formats the message and writes it with vsyslog at the matching priority.
#include <cstdarg>

typedef struct qx_asl_client* aslclient;
typedef struct qx_asl_message* aslmsg;

// Priorities, most severe first; numerically equal to syslog's LOG_* levels.
#define ASL_LEVEL_EMERG 0
#define ASL_LEVEL_ALERT 1
#define ASL_LEVEL_CRIT 2
#define ASL_LEVEL_ERR 3
#define ASL_LEVEL_WARNING 4
#define ASL_LEVEL_NOTICE 5
#define ASL_LEVEL_INFO 6
#define ASL_LEVEL_DEBUG 7

extern "C" {

// client and msg may be null (the process's default client, no template).
// Returns 0 when the message was handed on, -1 for a bad level or format.
int asl_vlog(aslclient client, aslmsg msg, int level, const char* format, va_list ap);

} // extern "C"
