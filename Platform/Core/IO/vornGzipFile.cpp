#include "vornGzipFile.h"

#include "vornException.h"
#include "vornFileExtension.h"
#include "vornWriteBesideTarget.h"

#include <itkMultiThreaderBase.h>

#include <zlib.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string_view>
#include <vector>

namespace
{
  // Blocks of this size are deflated apart, each primed with the 32 KiB of
  // data before it, so that the ratio stays close to a serial compression.
  constexpr std::size_t BlockSize = std::size_t(256) << 10;
  constexpr std::size_t WindowSize = std::size_t(32) << 10;

  struct CompressedBlock
  {
    std::vector<unsigned char> bytes;
    uLong crc = 0;
    std::string error;
  };

  /** Raw deflate of `length` bytes at `data`, primed with the `window`
   *  bytes before them (the data before the block, or none). Every block but
   *  the last ends with a sync flush (byte-aligned, not final), so the
   *  blocks' streams joined in order are one deflate stream. */
  void DeflateBlock(const unsigned char *data, std::size_t window, std::size_t length, bool last, CompressedBlock &block)
  {
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    {
      block.error = "the compressor could not be set up";
      return;
    }
    if (window > 0)
      deflateSetDictionary(&stream, data - window, static_cast<uInt>(window));
    // Room for the worst case plus the sync flush marker.
    block.bytes.resize(deflateBound(&stream, static_cast<uLong>(length)) + 64);
    stream.next_in = const_cast<unsigned char *>(data);
    stream.avail_in = static_cast<uInt>(length);
    stream.next_out = block.bytes.data();
    stream.avail_out = static_cast<uInt>(block.bytes.size());
    const int result = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
    if ((last && result != Z_STREAM_END) || (!last && result != Z_OK) || stream.avail_in != 0)
      block.error = "the data could not be compressed";
    block.bytes.resize(block.bytes.size() - stream.avail_out);
    // The room for the worst case is given back at once: only the compressed
    // bytes wait for the write.
    block.bytes.shrink_to_fit();
    deflateEnd(&stream);
    block.crc = crc32(crc32(0L, Z_NULL, 0), data, static_cast<uInt>(length));
  }

  /** A file opened for reading at any offset. */
  class InputFile
  {
  public:
    explicit InputFile(const std::string &path) : m_Path(path)
    {
      m_Descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (m_Descriptor < 0)
        vornThrow() << "Cannot read \"" << path << "\": " << std::strerror(errno);
      struct stat status;
      if (fstat(m_Descriptor, &status) != 0)
      {
        const int error = errno;
        close(m_Descriptor);
        vornThrow() << "Cannot read \"" << path << "\": " << std::strerror(error);
      }
      m_Size = static_cast<std::size_t>(status.st_size);
    }
    ~InputFile() { close(m_Descriptor); }
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;

    std::size_t Size() const { return m_Size; }

    /** Exactly `length` bytes from `offset` into `target`, or an exception. */
    void Read(std::size_t offset, std::size_t length, unsigned char *target) const
    {
      while (length > 0)
      {
        const ssize_t got = pread(m_Descriptor, target, length, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
          continue;
        if (got <= 0)
          vornThrow() << "Cannot read \"" << m_Path << "\": "
                      << (got < 0 ? std::strerror(errno) : "the file is shorter than it was");
        target += got;
        offset += static_cast<std::size_t>(got);
        length -= static_cast<std::size_t>(got);
      }
    }

  private:
    std::string m_Path;
    int m_Descriptor = -1;
    std::size_t m_Size = 0;
  };

  /** Bytes in a mapping of their own, given back to the system when the
   *  buffer goes: a batch is read once and let go, and the apps' heaps keep
   *  what they free, so a batch taken from the heap would stay resident for
   *  the rest of the run wherever the heap had no hole to hold it. */
  class BatchBuffer
  {
  public:
    BatchBuffer() = default;
    ~BatchBuffer() { this->Release(); }
    BatchBuffer(const BatchBuffer &) = delete;
    BatchBuffer &operator=(const BatchBuffer &) = delete;

    /** Room for `size` bytes (the contents are not kept). */
    void Resize(std::size_t size)
    {
      if (size > m_Capacity)
      {
        this->Release();
        void *memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
          throw std::bad_alloc();
        m_Data = static_cast<unsigned char *>(memory);
        m_Capacity = size;
      }
      m_Size = size;
    }
    unsigned char *data() { return m_Data; }
    std::size_t size() const { return m_Size; }

  private:
    void Release()
    {
      if (m_Data)
        munmap(m_Data, m_Capacity);
      m_Data = nullptr;
      m_Capacity = 0;
    }

    unsigned char *m_Data = nullptr;
    std::size_t m_Size = 0;
    std::size_t m_Capacity = 0;
  };

  void PutLittleEndian32(std::vector<unsigned char> &out, std::uint32_t value)
  {
    for (int i = 0; i < 4; ++i)
      out.push_back(static_cast<unsigned char>(value >> (8 * i)));
  }

  /** Writes `prefix` as it is, then the gzip member of the `size` bytes of
   *  `input` from `offset` into `target`; a target that could not be written
   *  completely is removed. The data pass through in batches of blocks, each
   *  read, compressed on several threads and written before the next is
   *  read, so memory holds one batch whatever the size of the file. */
  void WriteGzipped(const std::string &prefix,
                    const InputFile &input,
                    std::size_t offset,
                    std::size_t size,
                    const std::string &target)
  {
    const std::size_t blocks = std::max<std::size_t>(1, (size + BlockSize - 1) / BlockSize);
    auto threader = itk::MultiThreaderBase::New();
    // A compressor at work holds its state and room for its block (about
    // 0.5 MiB): a small file gets a compressor per four blocks at most, as
    // more would cost more memory than the time they save.
    const std::size_t compressors =
      std::max<std::size_t>(1, std::min<std::size_t>(threader->GetNumberOfWorkUnits(), (blocks + 3) / 4));
    threader->SetNumberOfWorkUnits(static_cast<itk::ThreadIdType>(compressors));
    // Two blocks per compressor and batch: a batch of a small file is no
    // larger than its compressors need, so the file is never held whole.
    const std::size_t batchBlocks = 2 * compressors;

    std::FILE *file = std::fopen(target.c_str(), "wb");
    if (!file)
      vornThrow() << "Cannot write \"" << target << "\": " << std::strerror(errno);
    int error = 0;
    auto put = [&](const void *bytes, std::size_t length) {
      if (error == 0 && std::fwrite(bytes, 1, length, file) != length)
        error = errno ? errno : EIO;
    };
    auto fail = [&](const std::string &message) {
      std::fclose(file);
      std::remove(target.c_str());
      vornThrow() << "Cannot write \"" << target << "\": " << message;
    };

    // gzip member header: deflate, no name, no time, Unix.
    const unsigned char header[10] = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3};
    put(prefix.data(), prefix.size());
    put(header, sizeof(header));

    uLong crc = crc32(0L, Z_NULL, 0);
    // The batch's data with the window before it, and its blocks.
    BatchBuffer data;
    std::vector<CompressedBlock> compressed;
    for (std::size_t first = 0; first < blocks && error == 0; first += batchBlocks)
    {
      const std::size_t count = std::min(batchBlocks, blocks - first);
      const std::size_t begin = first * BlockSize;
      const std::size_t end = std::min(size, (first + count) * BlockSize);
      const std::size_t window = std::min(WindowSize, begin);
      try
      {
        data.Resize(window + end - begin);
        input.Read(offset + begin - window, data.size(), data.data());
      }
      catch (...)
      {
        std::fclose(file);
        std::remove(target.c_str());
        throw;
      }
      compressed.assign(count, CompressedBlock());
      auto deflateOne = [&](itk::SizeValueType b) {
        const std::size_t blockBegin = (first + b) * BlockSize;
        const std::size_t blockEnd = std::min(size, blockBegin + BlockSize);
        DeflateBlock(data.data() + window + (blockBegin - begin), std::min(WindowSize, blockBegin),
                     blockEnd - blockBegin, first + b + 1 == blocks, compressed[b]);
      };
      if (count == 1)
        deflateOne(0);
      else
        threader->ParallelizeArray(0, count, deflateOne, nullptr);
      for (std::size_t b = 0; b < count; ++b)
      {
        if (!compressed[b].error.empty())
          fail(compressed[b].error);
        const std::size_t blockBegin = (first + b) * BlockSize;
        const std::size_t length = std::min(size, blockBegin + BlockSize) - blockBegin;
        crc = crc32_combine(crc, compressed[b].crc, static_cast<z_off_t>(length));
        put(compressed[b].bytes.data(), compressed[b].bytes.size());
      }
    }

    std::vector<unsigned char> trailer;
    PutLittleEndian32(trailer, static_cast<std::uint32_t>(crc));
    PutLittleEndian32(trailer, static_cast<std::uint32_t>(size & 0xffffffffu));
    put(trailer.data(), trailer.size());
    if (std::fclose(file) != 0 && error == 0)
      error = errno ? errno : EIO;
    if (error != 0)
    {
      std::remove(target.c_str());
      vornThrow() << "Cannot write \"" << target << "\": " << std::strerror(error);
    }
  }
} // namespace

void vorn::GzipFile(const std::string &source, const std::string &target)
{
  InputFile input(source);
  WriteGzipped(std::string(), input, 0, input.Size(), target);
}

void vorn::GzipNrrdFile(const std::string &source, const std::string &target)
{
  InputFile input(source);
  const std::size_t size = input.Size();
  // The header: "NRRD000<n>" and field lines up to the first empty line,
  // read piece by piece until that line turns up.
  std::string text;
  std::size_t end = std::string::npos;
  constexpr std::size_t MaxHeader = std::size_t(16) << 20;
  for (std::size_t read = 0; read < size && read < MaxHeader && end == std::string::npos;)
  {
    const std::size_t length = std::min<std::size_t>(64 << 10, size - read);
    text.resize(read + length);
    input.Read(read, length, reinterpret_cast<unsigned char *>(&text[read]));
    end = text.find("\n\n", read > 0 ? read - 1 : 0);
    read += length;
    if (text.compare(0, 7, "NRRD000") != 0)
      break;
  }
  if (text.compare(0, 7, "NRRD000") != 0 || end == std::string::npos)
    vornThrow() << "Cannot compress \"" << source << "\": it is no NRRD file with its data attached";
  std::string header = text.substr(0, end + 1);
  const std::size_t encoding = header.find("\nencoding: raw\n");
  if (encoding == std::string::npos || header.find("\ndata file:") != std::string::npos ||
      header.find("\ndatafile:") != std::string::npos)
    vornThrow() << "Cannot compress \"" << source << "\": its data is not raw and attached";
  header.replace(encoding, 15, "\nencoding: gzip\n");
  header += '\n';
  WriteGzipped(header, input, end + 2, size - end - 2, target);
}

bool vorn::IsCompressedNiftiPath(const std::string &path)
{
  static const std::string suffix = ".nii.gz";
  if (path.size() < suffix.size())
    return false;
  return std::equal(suffix.begin(), suffix.end(), path.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                    [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

vorn::CompressionStep vorn::NiftiCompressionStep(const std::string &path)
{
  return IsCompressedNiftiPath(path) ? CompressionStep::WholeFile : CompressionStep::None;
}

vorn::CompressionStep vorn::NrrdCompressionStep(const std::string &path)
{
  const std::string extension = std::filesystem::path(path).extension().string();
  return extension == ".nhdr" || extension == ".NHDR" ? CompressionStep::None : CompressionStep::NrrdData;
}

void vorn::WriteBesideTargetCompressed(const std::string &path, CompressionStep step,
                                       const std::function<void(const std::string &)> &write)
{
  const std::string extension = LowerCaseFileExtension(path);
  if (step == CompressionStep::WholeFile &&
      (extension.size() < 3 || extension.compare(extension.size() - 3, 3, ".gz") != 0))
    vornThrow() << "Cannot write \"" << path << "\" compressed: its name does not end in \".gz\"";
  WriteBesideTarget(path, [&](const std::string &stagedPath) {
    // The IOs know their extensions in lower case only: a file they write
    // inside the staging folder is named so ("OUT.NII.GZ" stages "OUT.nii"),
    // and the target keeps the name it was given.
    const std::string lower = WithoutFileExtension(stagedPath) + LowerCaseFileExtension(stagedPath);
    if (step == CompressionStep::None)
    {
      if (lower == stagedPath || !HasFileExtension(path, ".nii"))
        write(stagedPath);
      else
      {
        write(lower);
        std::filesystem::rename(lower, stagedPath);
      }
      return;
    }
    std::string plain;
    if (step == CompressionStep::WholeFile)
      plain = lower.substr(0, lower.size() - 3);
    else
    {
      const std::filesystem::path staged(stagedPath);
      plain = (staged.parent_path() / (staged.stem().string() + ".plain" + staged.extension().string())).string();
    }
    write(plain);
    RequireWrittenUnderItsName(plain, path);
    // A short plain file would be compressed into a whole-looking one.
    RequireCompleteFile(plain, path, false);
    if (step == CompressionStep::WholeFile)
      GzipFile(plain, stagedPath);
    else
      GzipNrrdFile(plain, stagedPath);
    std::remove(plain.c_str());
  });
}
