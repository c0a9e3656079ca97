#pragma once
/// One unit of work for `VELPolyThreadPool`.
///
/// Ownership: the pool never copies, frees or destroys a task. The code that adds a task owns it
/// and must keep it alive until the pool's `WaitForTasks` (or `RunTasksSequentially`) has
/// returned, or until the pool is destroyed.
///
/// `Run` is called once per `AddTask`, on a worker thread of the pool (or on the thread that
/// drains the pool sequentially), outside every lock of the pool. Tasks that share data must
/// synchronise among themselves. An exception that leaves `Run` is caught by the pool, reported as
/// one error line and does not stop the other tasks.
class VELPolyThreadPoolTask {
public:
  virtual ~VELPolyThreadPoolTask() = default;
  virtual void Run() = 0;

protected:
  VELPolyThreadPoolTask() = default;
  VELPolyThreadPoolTask(const VELPolyThreadPoolTask&) = default;
  VELPolyThreadPoolTask& operator=(const VELPolyThreadPoolTask&) = default;
};
