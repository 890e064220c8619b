// A build with MPI. The job is joined only when a launcher started the
// process (it leaves its rank in the environment); a plain start stays a
// group of one and never initialises MPI, so it costs nothing.
#include <mpi.h>

#include <climits>
#include <cstdlib>
#include <stdexcept>

#include "batch/cluster.hpp"

namespace cbmsim {

namespace {

bool started_by_launcher() {
  for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMIX_RANK", "PMI_SIZE", "PMI_RANK"}) {
    if (std::getenv(name) != nullptr) return true;
  }
  return false;
}

/// Byte counts travel as int (MPI's count type); a larger message is split
/// by the caller's design (a wave of blocks is far below it).
int as_count(std::size_t bytes) {
  if (bytes > static_cast<std::size_t>(INT_MAX)) throw std::length_error("message too large for one transfer");
  return static_cast<int>(bytes);
}

}  // namespace

Cluster::Cluster(int* argc, char*** argv) {
  if (!started_by_launcher()) return;
  MPI_Init(argc, argv);
  joined_ = true;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
  MPI_Comm_size(MPI_COMM_WORLD, &size_);
}

Cluster::~Cluster() {
  if (joined_) MPI_Finalize();
}

bool Cluster::available() { return true; }

std::vector<std::byte> Cluster::gather_bytes(const std::byte* data, std::size_t bytes,
                                             std::vector<std::size_t>& sizes) const {
  const int count = as_count(bytes);
  std::vector<int> counts(leader() ? static_cast<std::size_t>(size_) : 0);
  MPI_Gather(&count, 1, MPI_INT, counts.data(), 1, MPI_INT, 0, MPI_COMM_WORLD);
  std::vector<int> displacements;
  std::vector<std::byte> all;
  if (leader()) {
    displacements.resize(counts.size());
    std::size_t total = 0;
    sizes.resize(counts.size());
    for (std::size_t k = 0; k < counts.size(); ++k) {
      displacements[k] = as_count(total);
      sizes[k] = static_cast<std::size_t>(counts[k]);
      total += sizes[k];
    }
    all.resize(total);
  }
  MPI_Gatherv(data, count, MPI_BYTE, all.data(), counts.data(), displacements.data(), MPI_BYTE, 0, MPI_COMM_WORLD);
  return all;
}

void Cluster::broadcast_bytes(std::byte* data, std::size_t bytes) const {
  MPI_Bcast(data, as_count(bytes), MPI_BYTE, 0, MPI_COMM_WORLD);
}

bool Cluster::all(bool ok) const {
  if (size_ == 1) return ok;
  int mine = ok ? 1 : 0;
  int every = 0;
  MPI_Allreduce(&mine, &every, 1, MPI_INT, MPI_LAND, MPI_COMM_WORLD);
  return every != 0;
}

void Cluster::abort(int status) const {
  if (joined_) MPI_Abort(MPI_COMM_WORLD, status);
  std::_Exit(status);
}

}  // namespace cbmsim
