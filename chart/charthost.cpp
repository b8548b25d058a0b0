#include "chart/charthost.h"

TChartHost chartHost;

void ShowSplashProgress(const QString& text) {
  if (chartHost.splashProgress) chartHost.splashProgress(text);
}

void SetVisibleShipsLabels(const QString& separator, const QString& count) {
  if (chartHost.visibleShipsLabels) chartHost.visibleShipsLabels(separator, count);
}
