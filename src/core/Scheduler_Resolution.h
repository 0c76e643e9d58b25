#pragma once

// Scheduler resolution (the timer period); -1 when none is in force.
void SetSchedulerResolution(int periodMs);
int GetSchedulerResolution();
void ReleaseSchedulerResolution();
int GetSchedulerMinimumPeriod();
