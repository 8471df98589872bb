#pragma once

namespace talwyn::joblist {
class JobListModel;
}

namespace talwyn::app {

// After a stop, every row the batch left unfinished says so ("已停止") instead of keeping the
// percentage it had reached, which would read as a file still being converted. Rows that ended
// ("100%", "失败", "不完整") keep what they say.
void MarkStoppedRows(joblist::JobListModel& jobs);

}  // namespace talwyn::app
