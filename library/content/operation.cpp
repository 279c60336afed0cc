#include "content/operation.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <type_traits>
#include <vector>

#include "content/xobject.h"

namespace {

constexpr size_t AlignUp(size_t n, size_t alignment) { return (n + alignment - 1) & ~(alignment - 1); }

// Where the first record sits behind the store in the store's first block.
constexpr size_t kStoreSpace = AlignUp(sizeof(C_PDF_OperationStore), alignof(C_PDF_Operation));

// Blocks of the largest size are kept for the next store when one is freed, up to a bound: a page
// parsed after another reuses memory the process already touched instead of faulting in fresh pages,
// which costs more than the parse itself. The pool holds its blocks in a fixed array and is never
// destroyed, so a store freed late in the process's exit still finds it; its blocks go back to the
// system when the library is unloaded (or the process ends), after which freed blocks are not kept.
class BlockPool {
 public:
  static constexpr size_t kMaxKept = 128;

  void* Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_ ? kept_[--count_] : nullptr;
  }
  // False when the pool is full or closed (the caller frees the block).
  bool Give(void* block) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_ || count_ >= kMaxKept) return false;
    kept_[count_++] = block;
    return true;
  }
  void Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    while (count_) ::operator delete(kept_[--count_]);
    closed_ = true;
  }

 private:
  std::mutex mutex_;
  void* kept_[kMaxKept] = {};
  size_t count_ = 0;
  bool closed_ = false;
};
static_assert(std::is_trivially_destructible_v<BlockPool>, "the pool outlives every store");

constinit BlockPool pool;

BlockPool& Pool() { return pool; }

// Runs when the library is unloaded: a host that loads it again, or goes on without it, keeps none
// of the blocks.
struct CloseAtUnload {
  ~CloseAtUnload() { pool.Close(); }
} closeAtUnload;

}  // namespace

static_assert(sizeof(C_PDF_Operation) == 24 && alignof(C_PDF_Operation) == alignof(double),
              "the numbers of a record follow it without a gap");
static_assert(sizeof(C_PDF_OperationWithNumbers) == sizeof(C_PDF_Operation) + C_PDF_Operation::kSlots * sizeof(double),
              "the room of a record made outside a store follows the record");

C_PDF_OperationStore* C_PDF_OperationStore::Create() {
  static_assert(AlignUp(sizeof(Block), alignof(std::max_align_t)) + kStoreSpace + sizeof(C_PDF_OperationWithNumbers) <=
                    kFirstBlock,
                "the first block holds the store and its first record");
  const size_t size = kFirstBlock;
  auto* block = static_cast<Block*>(::operator new(size));
  block->next = nullptr;
  block->size = size;
  uint8_t* base = reinterpret_cast<uint8_t*>(block) + AlignUp(sizeof(Block), alignof(std::max_align_t));
  auto* store = new (base) C_PDF_OperationStore();
  store->first_ = store->last_ = block;
  store->cursor_ = base + kStoreSpace;
  store->limit_ = reinterpret_cast<uint8_t*>(block) + size;
  store->nextSize_ = kFirstBlock * 2;
  // The first record is made now, right behind the store, where OfHead expects it, with room for
  // any operator's numbers.
  store->NewOperationSlow(C_PDF_Operation::kSlots);
  return store;
}

void C_PDF_OperationStore::Destroy(C_PDF_OperationStore* store) {
  if (!store) return;
  Block* first = store->first_;
  store->~C_PDF_OperationStore();
  ::operator delete(first);
}

C_PDF_OperationStore* C_PDF_OperationStore::OfHead(C_PDF_Operation* head) {
  return reinterpret_cast<C_PDF_OperationStore*>(reinterpret_cast<uint8_t*>(head) - kStoreSpace);
}

C_PDF_OperationStore::~C_PDF_OperationStore() {
  for (C_PDF_ImageRecord* image : images_) {
    ReleaseImageRecord(image);
    delete image;
  }
  // TJ arrays are freed one at a time: their destructors free the following siblings iteratively.
  objects_.clear();
  // Objects made in the blocks: unlinked first, so no destructor frees memory it does not own.
  std::vector<C_PDF_Object*> pending;
  for (C_PDF_Object* root : roots_) {
    pending.push_back(root);
    while (!pending.empty()) {
      C_PDF_Object* object = pending.back();
      pending.pop_back();
      if (object->child) pending.push_back(object->child.release());
      if (object->next) pending.push_back(object->next.release());
      object->~C_PDF_Object();
    }
  }
  Block* block = first_->next;
  while (block) {
    Block* after = block->next;
    if (block->size != kLargestBlock || !Pool().Give(block)) ::operator delete(block);
    block = after;
  }
}

void* C_PDF_OperationStore::Allocate(size_t size, size_t alignment) {
  uintptr_t at = AlignUp(reinterpret_cast<uintptr_t>(cursor_), alignment);
  if (at + size <= reinterpret_cast<uintptr_t>(limit_)) {
    cursor_ = reinterpret_cast<uint8_t*>(at + size);
    return reinterpret_cast<void*>(at);
  }
  return AllocateSlow(size, alignment);
}

void* C_PDF_OperationStore::AllocateSlow(size_t size, size_t alignment) {
  const size_t header = AlignUp(sizeof(Block), alignof(std::max_align_t));
  // A request larger than the usual block (a long string) gets a block of its own size.
  size_t blockSize = nextSize_;
  if (size + alignment + header > blockSize) blockSize = size + alignment + header;
  else if (nextSize_ < kLargestBlock) nextSize_ *= 2;
  void* memory = blockSize == kLargestBlock ? Pool().Take() : nullptr;
  auto* block = static_cast<Block*>(memory ? memory : ::operator new(blockSize));
  block->next = nullptr;
  block->size = blockSize;
  last_->next = block;
  last_ = block;
  cursor_ = reinterpret_cast<uint8_t*>(block) + header;
  limit_ = reinterpret_cast<uint8_t*>(block) + blockSize;
  return Allocate(size, alignment);
}

// The cases NewOperation leaves here: a pending record, a full block, the store's first record.
C_PDF_Operation* C_PDF_OperationStore::NewOperationSlow(int numberCount) {
  C_PDF_Operation* op = pending_;
  if (op && pendingRoom_ >= numberCount) {
    op->~C_PDF_Operation();
    new (op) C_PDF_Operation();
  } else {
    // A pending record too small for these numbers stays unused in its block.
    void* memory = Allocate(sizeof(C_PDF_Operation) + sizeof(double) * size_t(numberCount), alignof(C_PDF_Operation));
    op = new (memory) C_PDF_Operation();
    pending_ = op;
    pendingRoom_ = numberCount;
  }
  if (!head_) head_ = op;
  op->SetHeadsStore(op == head_);
  op->numberCount = uint8_t(numberCount);
  for (int i = 0; i < numberCount; ++i) op->Numbers()[i] = -1.0;
  return op;
}

uint8_t* C_PDF_OperationStore::AllocateText(size_t count) {
  auto* text = static_cast<uint8_t*>(Allocate(count + 1, 1));
  text[count] = 0;
  return text;
}

void C_PDF_OperationStore::ShrinkLast(uint8_t* text, size_t count, size_t used) {
  text[used] = 0;
  if (cursor_ == text + count + 1) cursor_ = text + used + 1;
}

C_PDF_Object* C_PDF_OperationStore::Keep(std::unique_ptr<C_PDF_Object> object) {
  objects_.push_back(std::move(object));
  return objects_.back().get();
}

C_PDF_Object* C_PDF_OperationStore::NewObject(bool root) {
  // Room first, so that a failing allocation cannot lose a made root.
  if (root && roots_.size() == roots_.capacity()) roots_.reserve(roots_.empty() ? 64 : roots_.size() * 2);
  auto* object = new (Allocate(sizeof(C_PDF_Object), alignof(C_PDF_Object))) C_PDF_Object();
  if (root) roots_.push_back(object);
  return object;
}

C_PDF_ImageRecord* C_PDF_OperationStore::Keep(C_PDF_ImageRecord* image) {
  if (images_.size() == images_.capacity()) images_.reserve(images_.empty() ? 8 : images_.size() * 2);
  images_.push_back(image);
  return image;
}

C_PDF_ShowArray* C_PDF_OperationStore::NewShowArray(int64_t count) {
  static_assert(sizeof(C_PDF_ShowArray) % alignof(C_PDF_ShowElement) == 0, "elements follow the count");
  void* memory = Allocate(sizeof(C_PDF_ShowArray) + sizeof(C_PDF_ShowElement) * size_t(count), alignof(C_PDF_ShowElement));
  auto* array = new (memory) C_PDF_ShowArray();
  array->count = count;
  return array;
}

C_PDF_ShowArrayReader::C_PDF_ShowArrayReader(const C_PDF_Operation& op) : flat_(op.ShowArray()) {
  if (const C_PDF_Object* array = op.Array()) object_ = array->child.get();
}

bool C_PDF_ShowArrayReader::Next(C_PDF_ShowElement& element) {
  if (flat_) {
    if (index_ >= flat_->count) return false;
    element = flat_->Elements()[index_++];
    return true;
  }
  if (!object_) return false;
  const C_PDF_Object& o = *object_;
  object_ = o.next.get();
  element = C_PDF_ShowElement();
  if (o.type == kPdfNumber) {
    element.kind = C_PDF_ShowElement::kNumber;
    element.number = o.ToNumber();
  } else if (o.type == kPdfString) {
    element.kind = C_PDF_ShowElement::kString;
    element.bytes = reinterpret_cast<const uint8_t*>(o.text.data());
    element.length = o.length >= 0 ? std::min<int32_t>(o.length, int32_t(o.text.size())) : int32_t(o.text.size());
  }
  return true;
}

void ReleaseOperationChain(C_PDF_Operation* first) {
  if (first && first->HeadsStore()) {
    C_PDF_OperationStore::Destroy(C_PDF_OperationStore::OfHead(first));
    return;
  }
  while (first) {
    C_PDF_Operation* rest = first->next;
    delete first;
    first = rest;
  }
}

void FlushOperandStack(C_PDF_OperandStack* stack) {
  if (stack->holdsObjects) {
    for (int32_t i = 1; i <= stack->count && i <= C_PDF_OperandStack::kCapacity; ++i)
      if (stack->objects[i]) stack->objects[i]->Clear();
    stack->holdsObjects = false;
  }
  stack->count = 0;
}
