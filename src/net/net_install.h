// The networking layer's share of the process: its interface table.
#pragma once

void Net_Install();
