#pragma once
// analytics_event, analytics_event_ext, cloud_file_save, cloud_string_save, cloud_synchronise and
// shop_leave_rating: services of other platforms that check their arguments and do nothing else.
#include "vm/Function_Table.h"

BuiltinRoutines AnalyticsCloud_Routines();
