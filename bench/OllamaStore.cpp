#include "OllamaStore.h"

#include "ModelHeads.h"
#include "Random.h"

#include <map>
#include <string>
#include <vector>

namespace {

using Dir = TreeWriter::Dir;
using namespace ModelHeads;

struct Tag
{
    std::string_view registry;
    std::string_view space; // the namespace folder
    std::string_view model;
    std::string_view tag;
    std::string_view weights; // tags naming the same weights share one blob
    int64_t weightsSize;
    std::string_view family;
    int64_t projectorSize = 0; // a second model layer (vision projector) when not 0
};

constexpr std::string_view kLibrary = "registry.ollama.ai";

const Tag kTags[] = {
    {kLibrary, "library", "llama3.1", "8b", "llama3.1-8b", 4'920'753'328, "llama"},
    {kLibrary, "library", "llama3.1", "latest", "llama3.1-8b", 4'920'753'328, "llama"},
    {kLibrary, "library", "llama3.2", "3b", "llama3.2-3b", 2'019'377'376, "llama"},
    {kLibrary, "library", "llama3.2", "1b", "llama3.2-1b", 1'321'082'688, "llama"},
    {kLibrary, "library", "mistral", "7b", "mistral-7b", 4'113'289'200, "mistral"},
    {kLibrary, "library", "mistral", "latest", "mistral-7b", 4'113'289'200, "mistral"},
    {kLibrary, "library", "qwen2.5", "14b", "qwen2.5-14b", 8'988'110'976, "qwen"},
    {kLibrary, "library", "qwen2.5", "0.5b", "qwen2.5-0.5b", 397'807'936, "qwen"},
    {kLibrary, "library", "qwen2.5-coder", "32b", "qwen2.5-coder-32b", 19'851'336'256, "qwen"},
    {kLibrary, "library", "phi3", "mini", "phi3-mini", 2'176'177'120, "phi"},
    {kLibrary, "library", "gemma2", "2b", "gemma2-2b", 1'629'509'152, "gemma"},
    {kLibrary, "library", "nomic-embed-text", "latest", "nomic-embed", 274'290'656, "nomic"},
    {kLibrary, "library", "all-minilm", "latest", "all-minilm", 62'914'560, "nomic"},
    {kLibrary, "library", "deepseek-r1", "7b", "deepseek-r1-7b", 4'683'073'184, "deepseek"},
    {kLibrary, "library", "llava", "7b", "llava-7b", 4'109'854'016, "llava", 624'434'368},
    {kLibrary, "huihui_ai", "deepseek-r1-abliterated", "8b", "deepseek-abl-8b", 4'921'247'200,
     "deepseek"},
    {"hf.co", "bartowski", "Llama-3.2-1B-Instruct-GGUF", "Q4_K_M", "bartowski-llama-1b",
     807'694'464, "llama"},
};

struct Blob
{
    std::string digest; // 64 hex digits
    int64_t size = 0;
    std::string content;   // small blobs
    std::string mediaType; // of the layer naming it
};

std::string digestOf(std::string_view key)
{
    return Random::of(std::string("ollama-blob:") + std::string(key)).hex(64);
}

Blob textBlob(std::string_view key, std::string_view mediaType, std::string content)
{
    Blob blob;
    blob.digest = digestOf(key);
    blob.size = static_cast<int64_t>(content.size());
    blob.content = std::move(content);
    blob.mediaType = std::string(mediaType);
    return blob;
}

std::string layerJson(const Blob& blob)
{
    return R"({"mediaType":")" + blob.mediaType + R"(","digest":"sha256:)" + blob.digest +
           R"(","size":)" + std::to_string(blob.size) + "}";
}

struct Store
{
    std::map<std::string, Blob> textBlobs; // by digest
    std::map<std::string, Blob> weights;   // by digest, written sparse
    std::vector<std::pair<const Tag*, std::string>> manifests;
};

Store describe()
{
    Store store;
    for (const Tag& tag : kTags) {
        Random random = Random::of(std::string("ollama-tag:") + std::string(tag.weights) + ":" +
                                   std::string(tag.tag));
        const std::string family(tag.family);
        const Blob templ = textBlob("template:" + family, "application/vnd.ollama.image.template",
                                    "{{ if .System }}<|system|>\n{{ .System }}{{ end }}\n" +
                                        Random::of("template:" + family).text(1'400));
        const Blob license = textBlob("license:" + family, "application/vnd.ollama.image.license",
                                      Random::of("license:" + family).text(7'000));
        const Blob params = textBlob("params:" + family, "application/vnd.ollama.image.params",
                                     R"({"stop":["<|eot_id|>"],"temperature":0.7,"num_ctx":)" +
                                         std::to_string(2048 << (family.size() % 3)) + "}");
        const Blob config = textBlob(
            std::string("config:") + std::string(tag.model) + ":" + std::string(tag.tag),
            "application/vnd.docker.container.image.v1+json",
            R"({"model_format":"gguf","model_family":")" + family + R"(","model_families":[")" +
                family + R"("],"model_type":")" + std::string(tag.tag) +
                R"(","file_type":"Q4_K_M","architecture":"amd64","os":"linux","rootfs":{"type":"layers","diff_ids":["sha256:)" +
                random.hex(64) + R"("]}})");
        Blob model;
        model.digest = digestOf(std::string("weights:") + std::string(tag.weights));
        model.size = tag.weightsSize;
        model.mediaType = "application/vnd.ollama.image.model";

        std::string layers = layerJson(model);
        if (tag.projectorSize > 0) {
            Blob projector;
            projector.digest = digestOf(std::string("projector:") + std::string(tag.weights));
            projector.size = tag.projectorSize;
            projector.mediaType = "application/vnd.ollama.image.projector";
            layers += "," + layerJson(projector);
            store.weights[projector.digest] = projector;
        }
        for (const Blob* blob : {&templ, &license, &params})
            layers += "," + layerJson(*blob);
        store.manifests.emplace_back(
            &tag,
            R"({"schemaVersion":2,"mediaType":"application/vnd.docker.distribution.manifest.v2+json","config":)" +
                layerJson(config) + R"(,"layers":[)" + layers + "]}");
        store.weights[model.digest] = model;
        for (const Blob* blob : {&templ, &license, &params, &config})
            store.textBlobs[blob->digest] = *blob;
    }
    return store;
}

void writeStore(TreeWriter& writer, const Dir& models, int64_t mtime)
{
    const Store store = describe();
    Random random = Random::of("ollama-store");
    {
        const Dir blobs = writer.dir(models, "blobs", mtime);
        for (const auto& [digest, blob] : store.textBlobs)
            writer.file(blobs, "sha256-" + digest, blob.content, anyTime(random));
        for (const auto& [digest, blob] : store.weights)
            modelFile(writer, blobs, "sha256-" + digest, blob.size, digest, anyTime(random));
        // Referenced by no manifest: a model removed by hand, and an interrupted download.
        const std::string orphan = digestOf("orphan:llama2-7b");
        modelFile(writer, blobs, "sha256-" + orphan, 3'826'793'472, orphan, anyTime(random));
        const std::string partial = digestOf("partial:mixtral");
        modelFile(writer, blobs, "sha256-" + partial + "-partial", 300'000'000, partial,
                  anyTime(random));
    }
    const Dir manifests = writer.dir(models, "manifests", mtime);
    std::map<std::string, std::map<std::string, std::map<std::string, std::vector<size_t>>>> tree;
    for (size_t i = 0; i < store.manifests.size(); ++i) {
        const Tag& tag = *store.manifests[i].first;
        tree[std::string(tag.registry)][std::string(tag.space)][std::string(tag.model)].push_back(
            i);
    }
    for (const auto& [registryName, spaces] : tree) {
        const Dir registry = writer.dir(manifests, registryName, mtime);
        for (const auto& [spaceName, modelsOfSpace] : spaces) {
            const Dir space = writer.dir(registry, spaceName, mtime);
            for (const auto& [modelName, indexes] : modelsOfSpace) {
                const Dir model = writer.dir(space, modelName, mtime);
                for (const size_t i : indexes)
                    writer.file(model, store.manifests[i].first->tag, store.manifests[i].second,
                                anyTime(random));
            }
        }
    }
}

} // namespace

namespace OllamaStore {

void plan(HomePlan& plan)
{
    Random random = Random::of("ollama");
    const int64_t mtime = anyTime(random);
    plan.folder(".ollama/models", mtime);
    plan.job(".ollama", [mtime](TreeWriter& writer, const Dir& ollama) {
        Random random = Random::of("ollama-files");
        writer.file(ollama, "id_ed25519",
                    "-----BEGIN OPENSSH PRIVATE KEY-----\n" + random.hex(280) +
                        "\n-----END OPENSSH PRIVATE KEY-----\n",
                    mtime);
        writer.file(ollama, "id_ed25519.pub", "ssh-ed25519 AAAAC3Nza" + random.hex(60) + "\n",
                    mtime);
        writer.file(ollama, "history", random.text(900), mtime);
    });
    plan.job(".ollama/models",
             [mtime](TreeWriter& writer, const Dir& models) { writeStore(writer, models, mtime); });
}

} // namespace OllamaStore
