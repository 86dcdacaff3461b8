/*
 * Interns material programs and the name lists of the constants they read. GrMaterialProgramCreate
 * copies the bytecode, expands fog for vertex programs and interns the names as a shared
 * CNameList. It then hashes the bytecode followed by the kind and either keeps an equal program
 * already in the set or enters and registers the new one. Both hash sets are made on first use and
 * hold no references; each object takes itself out of its set in its destructor. The two Ddi
 * getters find a program by id for the back ends and hand out pointers into its storage.
 */
#include "GrMatProgram.h"
#include <cstring>
#include "Array.h"
#include "EdError.h"
#include "GrId.h"
#include "Hash.h"
#include "Prop.h"
#include "Str.h"

static constexpr uint32_t kProgramKey = HandleKey('g', 'r', 'm', 'p');

namespace {

// An object's entry in its hash set; a plain record, so that the set can
// find the link by offset. The sets hold no reference: an object leaves its
// set when its last holder lets go.
template <class T>
struct Interned {
    HashLink link;
    T* owner;
};

class CNameList;
class CProgram;
// Declared ahead because the destructors below reach the sets before these functions are defined.
Hash<Interned<CNameList>>& NameLists();
Hash<Interned<CProgram>>& Programs();

class CNameList : public CRefObject {
public:
    // Each name is a copy made with new[] in InternNames and freed in the destructor.
    Array<char*> names{8};
    uint32_t hash = 0;
    Interned<CNameList> entry{{}, this};

    ~CNameList() override {
        // A duplicate list is deleted in InternNames without ever being inserted, so it must not
        // be removed from the set.
        if (HashContains(&NameLists(), &entry))
            NameLists().Remove(&entry);
        for (char* name : names)
            delete[] name;
    }
    // The hash cannot tell lists apart on its own, because names are hashed end to end with no
    // separator.
    bool Equals(const CNameList* other) const {
        if (other->names.Count() != names.Count())
            return false;
        for (uint32_t i = 0; i < names.Count(); ++i) {
            if (StrCompareA(names[i], other->names[i]) != 0)
                return false;
        }
        return true;
    }
};

class CProgram : public CIGrIdObject {
public:
    Array<uint8_t> bytecode{256};
    int32_t kind = 0;
    CNameList* names = nullptr;  // holds one reference
    uint32_t hash = 0;
    Interned<CProgram> entry{{}, this};

    ~CProgram() override {
        // A duplicate program is destroyed before it is inserted, so the check is needed here too.
        if (HashContains(&Programs(), &entry))
            Programs().Remove(&entry);
        if (names)
            names->Release();
        // The id object's own destructor then tells the back ends to drop
        // their shader objects and gives the id back.
    }
    // Names take no part in equality, so the first program's names stay with every equal program.
    // The bytecode compared is the copy after fog expansion.
    bool Equals(const CProgram* other) const {
        return other->kind == kind && other->bytecode.Count() == bytecode.Count() &&
               memcmp(other->bytecode.Data(), bytecode.Data(), bytecode.Count()) == 0;
    }
};

Hash<Interned<CNameList>>& NameLists() {
    static Hash<Interned<CNameList>>* set = [] {
        auto* s = new Hash<Interned<CNameList>>;
        s->Init(HASH_OFFSET(Interned<CNameList>, link));
        return s;
    }();
    return *set;
}

Hash<Interned<CProgram>>& Programs() {
    static Hash<Interned<CProgram>>* set = [] {
        auto* s = new Hash<Interned<CProgram>>;
        s->Init(HASH_OFFSET(Interned<CProgram>, link));
        return s;
    }();
    return *set;
}

// The interned list equal to the given names; a new one is entered.
CNameList* InternNames(uint32_t count, const char* const* names) {
    // The whole list is built before the lookup, because the hash needs the joined text.
    auto* list = new CNameList;
    Array<char> text{256};
    for (uint32_t i = 0; i < count; ++i) {
        ASSERT(names[i]);
        const size_t length = strlen(names[i]);
        char* copy = new char[length + 1];
        memcpy(copy, names[i], length + 1);
        list->names.Add(copy);
        // For example, ["ab","c"] and ["a","bc"] both hash the text "abc"; Equals then tells them
        // apart.
        text.AddRange(names[i], uint32_t(length));
    }
    list->hash = HashBytes(text.Data(), text.Count());
    if (auto* found = NameLists().Find(list->hash, [&](const Interned<CNameList>* e) { return e->owner->Equals(list); })) {
        // The unused copy is deleted outright, which frees its name copies.
        delete list;
        // No reference is added here; the caller takes its own.
        return found->owner;
    }
    NameLists().Insert(&list->entry, list->hash);
    return list;
}

void GetInfo(uint32_t type, uint32_t id, uint32_t* size, const void** bytecode, uint32_t* constantCount,
             const char* const** names) {
    ASSERT(size && bytecode && constantCount && names);
    const auto* program = static_cast<const CProgram*>(GrIdDeref(type, id));
    *size = program->bytecode.Count();
    *bytecode = program->bytecode.Data();
    *constantCount = program->names ? program->names->names.Count() : 0;
    *names = program->names ? program->names->names.Data() : nullptr;
}

}  // namespace

HGrMaterialProgram GrMaterialProgramCreate(int32_t kind, uint32_t size, const void* bytecode,
                                           uint32_t constantCount, const char* const* names) {
    if (!size || !bytecode || (constantCount && !names))
        return nullptr;
    auto* program = new CProgram;
    if (constantCount) {
        program->names = InternNames(constantCount, names);
        // The program's one reference to the list, released in its destructor.
        program->names->AddRef();
    }
    program->bytecode.AddRange(static_cast<const uint8_t*>(bytecode), size);
    // Expanding before hashing makes a program that holds the fog instruction equal to one that
    // already holds its expansion.
    if (kind == 0)
        GrMatProgramExpandFog(&program->bytecode);
    program->kind = kind;
    // The kind's four bytes follow the bytecode in the hashed text.
    Array<uint8_t> key{256};
    // The key is the bytecode followed by the kind's four bytes in host order. Equal bytecode of a
    // different kind therefore gets a different hash.
    key.AddRange(program->bytecode.Data(), program->bytecode.Count());
    key.AddRange(reinterpret_cast<const uint8_t*>(&kind), 4);
    program->hash = HashBytes(key.Data(), key.Count());

    if (auto* found = Programs().Find(program->hash, [&](const Interned<CProgram>* e) { return e->owner->Equals(program); })) {
        // Taking a reference and dropping it again destroys the never-inserted duplicate through
        // its destructor. The found program is used from here on.
        program->AddRef();
        program->Release();  // drops its name list reference too
        program = found->owner;
    } else {
        Programs().Insert(&program->entry, program->hash);
        // Only the first of equal programs gets an id. Kind 0 makes it a vertex program; any other
        // kind makes it a pixel program.
        GrIdRegister(program, kind == 0 ? kGrIdVertexProgram : kGrIdPixelProgram);
    }
    ASSERT(PropIsInteractive());
    // Each call returns a new handle, also when an existing program is reused.
    return HandleCreate(program, "HGrMaterialProgram", kProgramKey, nullptr, nullptr);
}

void DdiVertexProgramGetInfo(uint32_t id, uint32_t* size, const void** bytecode, uint32_t* constantCount,
                             const char* const** names) {
    GetInfo(kGrIdVertexProgram, id, size, bytecode, constantCount, names);
}

void DdiPixelProgramGetInfo(uint32_t id, uint32_t* size, const void** bytecode, uint32_t* constantCount,
                            const char* const** names) {
    GetInfo(kGrIdPixelProgram, id, size, bytecode, constantCount, names);
}
