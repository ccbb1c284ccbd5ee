// The registration job in a thread pool: the result or the failure reaches
// the receiver's thread through connections made by signature text.
#include "QvornRegistrationJob.h"

#include "vornGrabItkImageMemory.h"
#include "vornRegistrationTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QThreadPool>

#include <itkEuler3DTransform.h>
#include <itkVectorImage.h>

#include <gtest/gtest.h>

namespace
{
  // Queued slots need an application object. An existing one is reused; otherwise one is created
  // and never deleted. QCoreApplication keeps a reference to argc and the argv pointer, hence the
  // static storage.
  QCoreApplication *Application()
  {
    static int argc = 1;
    static char name[] = "VornCorvaneRegistrationUITests";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = QCoreApplication::instance() ? QCoreApplication::instance()
                                                                 : new QCoreApplication(argc, argv);
    return app;
  }

  // Makes a zero-filled image of 6 x 6 x 6 voxels; the component count matters only for the vector
  // image type.
  template <class TImage>
  vorn::Image::Pointer MakeImage(unsigned int components = 1)
  {
    auto image = TImage::New();
    typename TImage::SizeType size;
    size.Fill(6);
    image->SetRegions(typename TImage::RegionType(size));
    if constexpr (std::is_same_v<TImage, itk::VectorImage<short, 3>>)
      image->SetVectorLength(components);
    image->Allocate(true);
    return vorn::GrabItkImageMemory(image.GetPointer(), nullptr, nullptr, true);
  }

  // Runs this thread's event loop until the condition holds or 30 seconds have passed. Merely
  // sleeping would never deliver the queued signals, and a job blocked on its result signal would
  // never finish.
  bool WaitFor(const std::function<bool()> &done)
  {
    QDeadlineTimer deadline(30000);
    while (!done() && !deadline.hasExpired())
    {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      QThread::msleep(1);
    }
    // Asked once more, so that a condition met just as the deadline expired still counts.
    return done();
  }
} // namespace

/** Receives the job's signals as a view does. */
class JobReceiver : public QObject
{
  Q_OBJECT

public:
  int results = 0;
  int failures = 0;
  QString reason;
  vorn::CVNRegistrationWrapper::Pointer wrapper;
  // Kept for comparing addresses only: the pool deletes the job after run() returns, so it must
  // not be dereferenced outside the slot.
  const QvornRegistrationJob *job = nullptr;
  const vorn::BaseData *targetSeenInSlot = nullptr;
  Qt::HANDLE slotThread = nullptr;

public slots:
  void OnRegResultIsAvailable(vorn::CVNRegistrationWrapper::Pointer spResultRegistration,
                              const QvornRegistrationJob *pRegJob)
  {
    ++results;
    wrapper = spResultRegistration;
    job = pRegJob;
    targetSeenInSlot = pRegJob->GetTargetData(); // valid: the job waits for this slot
    slotThread = QThread::currentThreadId();
  }
  void OnRegistrationFailed(QString text)
  {
    ++failures;
    reason = text;
  }
};

namespace
{
  // The result connection blocks the job's thread, which keeps the job alive while the slot reads
  // it. The failure connection only queues, as its slot needs nothing but the copied text. The
  // function returns void because ASSERT_TRUE requires it.
  void Connect(QvornRegistrationJob *job, JobReceiver *receiver)
  {
    ASSERT_TRUE(QObject::connect(job,
                                 SIGNAL(RegResultIsAvailable(vorn::CVNRegistrationWrapper::Pointer,
                                                             const QvornRegistrationJob *)),
                                 receiver,
                                 SLOT(OnRegResultIsAvailable(vorn::CVNRegistrationWrapper::Pointer,
                                                             const QvornRegistrationJob *)),
                                 Qt::BlockingQueuedConnection));
    ASSERT_TRUE(QObject::connect(
      job, SIGNAL(RegistrationFailed(QString)), receiver, SLOT(OnRegistrationFailed(QString)), Qt::QueuedConnection));
  }
} // namespace

// Follows one successful run from the pool thread to the slot and checks the registration, the
// recorded grid, the job's data and the receiving thread.
TEST(QvornRegistrationJob, DeliversTheRegistrationToTheReceiversThread)
{
  Application();
  auto algorithm = vorn::testing::ScriptedAlgorithm::New();
  auto euler = itk::Euler3DTransform<double>::New();
  euler->SetRotation(0.1, 0.0, 0.0);
  // The temporary wrapper goes away after this statement; the algorithm's smart pointer keeps the
  // registration alive.
  algorithm->result = vorn::testing::WrapTransform(euler.GetPointer())->GetRegistration();

  auto *job = new QvornRegistrationJob(algorithm);
  job->setAutoDelete(true);
  // Checked only after a job exists, since its constructor registers both names.
  EXPECT_TRUE(QMetaType::fromName("vorn::CVNRegistrationWrapper::Pointer").isValid());
  EXPECT_TRUE(QMetaType::fromName("const QvornRegistrationJob*").isValid());
  // A short target for an algorithm that takes only float images makes the helper fall through to
  // its float attempt and convert the pixel type.
  vorn::Image::Pointer target = MakeImage<itk::Image<short, 3>>();
  vorn::Image::Pointer moving = MakeImage<itk::Image<float, 3>>();
  job->SetTargetData(target);
  job->SetMovingData(moving);
  job->SetTargetDataUID("target-uid");
  job->SetMovingDataUID("moving-uid");
  EXPECT_EQ("target-uid", job->GetTargetDataUID());
  EXPECT_EQ("moving-uid", job->GetMovingDataUID());
  EXPECT_EQ(algorithm.GetPointer(), job->GetLoadedAlgorithm());

  JobReceiver receiver;
  Connect(job, &receiver);
  const QvornRegistrationJob *started = job;
  QThreadPool::globalInstance()->start(job);
  // Waiting for either signal lets a failure end the wait at once, so that its reason is printed
  // below instead of a timeout.
  ASSERT_TRUE(WaitFor([&]() { return receiver.results + receiver.failures > 0; }));
  EXPECT_EQ(1, receiver.results);
  EXPECT_EQ(0, receiver.failures) << receiver.reason.toStdString();
  ASSERT_TRUE(receiver.wrapper.IsNotNull());
  EXPECT_EQ(algorithm->result.GetPointer(), receiver.wrapper->GetRegistration());
  ASSERT_NE(nullptr, receiver.wrapper->GetTargetGeometry()); // the target's grid is recorded
  EXPECT_EQ(started, receiver.job);
  EXPECT_EQ(target.GetPointer(), receiver.targetSeenInSlot);
  // Shows that the slot ran in this thread and not in the pool thread that emitted the signal.
  EXPECT_EQ(QThread::currentThreadId(), receiver.slotThread);
  EXPECT_EQ(1, algorithm->determinations);
  // Must come after WaitFor: waiting on the pool first would hold the thread that the blocking
  // slot needs, and neither side could go on.
  EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(30000));
}

// Runs jobs that fail at different stages: determining the registration, converting the moving
// image, and accepting the data at all. Each must give exactly one failure signal and no result.
TEST(QvornRegistrationJob, ReportsWhyNoRegistrationWasDetermined)
{
  Application();
  struct Case
  {
    const char *what;
    vorn::Image::Pointer moving;
    bool algorithmYieldsResult;
    const char *reasonPart;
  };
  // In the first case the scripted result stays null, so the algorithm reports a failed run. In
  // the other two it has a result ready, so the failure can only come from the input data.
  const std::vector<Case> cases{
    {"stopped run", MakeImage<itk::Image<float, 3>>(), false, "yielded no registration"},
    {"vector image that is no DWI", MakeImage<itk::VectorImage<short, 3>>(2), true, ""},
    {"no moving data", nullptr, true, "no image"},
  };
  for (const auto &c : cases)
  {
    auto algorithm = vorn::testing::ScriptedAlgorithm::New();
    // An empty registration is enough, as the job passes it on without looking at its kernels.
    if (c.algorithmYieldsResult)
      algorithm->result = cvn::core::Registration<3, 3>::New();
    auto *job = new QvornRegistrationJob(algorithm);
    job->setAutoDelete(true);
    job->SetTargetData(MakeImage<itk::Image<float, 3>>());
    job->SetMovingData(c.moving);
    JobReceiver receiver;
    Connect(job, &receiver);
    QThreadPool::globalInstance()->start(job);
    ASSERT_TRUE(WaitFor([&]() { return receiver.results + receiver.failures > 0; })) << c.what;
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(30000));
    // Delivers whatever was still queued when the job ended, so that a surplus signal would show
    // in the counts below.
    QCoreApplication::processEvents();
    EXPECT_EQ(0, receiver.results) << c.what;
    EXPECT_EQ(1, receiver.failures) << c.what;
    EXPECT_FALSE(receiver.reason.isEmpty()) << c.what;
    EXPECT_TRUE(receiver.reason.contains(c.reasonPart)) << c.what << ": " << receiver.reason.toStdString();
  }
}

// Destroying the receiver removes its connections, so the job's emit finds nobody and returns at
// once. With a live blocking connection, waitForDone in this thread would deadlock against the
// job.
TEST(QvornRegistrationJob, AReceiverThatIsGoneIsNotWaitedFor)
{
  Application();
  auto algorithm = vorn::testing::ScriptedAlgorithm::New();
  algorithm->result = cvn::core::Registration<3, 3>::New();
  auto *job = new QvornRegistrationJob(algorithm);
  job->setAutoDelete(true);
  job->SetTargetData(MakeImage<itk::Image<float, 3>>());
  job->SetMovingData(MakeImage<itk::Image<float, 3>>());
  {
    // The inner scope ends the receiver's life before the job starts.
    JobReceiver receiver;
    Connect(job, &receiver);
  } // the connections end with the receiver
  QThreadPool::globalInstance()->start(job);
  // The GUI thread may wait on the pool here: nobody is connected.
  EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(30000));
}

#include "QvornRegistrationJobTest.moc"
