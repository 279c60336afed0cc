#include "content/operation.h"

#include "content/xobject.h"

C_PDF_Operation::~C_PDF_Operation() {
  if (imageRecord) {
    ReleaseImageRecord(imageRecord);
    delete imageRecord;
  }
}

void C_PDF_Operation::Reset() {
  opcode = 0;
  if (imageRecord) {
    ReleaseImageRecord(imageRecord);
    delete imageRecord;
    imageRecord = nullptr;
  }
  for (int i = 0; i < kSlots; ++i) {
    numbers[i] = -1.0;
    isCountedString[i] = 0;
    strings[i].reset();
    stringLengths[i] = 0;
  }
  object.reset();
  next = nullptr;
}

void ReleaseOperationChain(C_PDF_Operation* first) {
  while (first) {
    C_PDF_Operation* rest = first->next;
    delete first;
    first = rest;
  }
}

void FlushOperandStack(C_PDF_OperandStack* stack) {
  for (int32_t i = 1; i <= stack->count && i <= C_PDF_OperandStack::kCapacity; ++i)
    if (stack->slots[i]) stack->slots[i]->Clear();
  stack->count = 0;
}
