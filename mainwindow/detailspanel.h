// What the details panel offers beside the main window's methods: the port's traffic. The calls into
// the tool windows that the panel and the chart open are in widgets/windowcalls.h.
#pragma once

#include "widgets/windowcalls.h"

// Opens the traffic analysis window for a port of portList (-1 keeps the window's last port) without
// moving the map, then redraws the chart.
void ShowPort(int index);
