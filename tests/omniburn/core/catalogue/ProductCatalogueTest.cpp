// The catalogue alone: the workspace's products, the selection, and the
// plug-in of a product with its pages, through the real loader.
#include "omniburn/core/catalogue/ProductCatalogue.h"
#include "tests/omniburn/core/HostFixture.h"

namespace {

// A manager that answers nothing: the catalogue only hands it to the plug-in.
class IdleManager : public IKVMemProgramManager {
public:
    IKVBridgeBoard* GetBridgeBoard() override { return nullptr; }
    const char* GetWorkspacePath() override { return ""; }
    ProgramFile* GetProgramFile() override { return nullptr; }
    int Reserved(int32_t) override { return 0; }
    void SetProgress(double) override {}
};

// Runs a catalogue on the fixture's workspace and logs each time it hands over pages.
class ProductCatalogueTest : public HostTest {
protected:
    ProductCatalogueTest()
        : catalogue([this](QWidget* const* pages, int count) {
              // One entry per call of the page sink, such as "pages 2 loaded": whether pages came,
              // how many, and whether the plug-in was loaded at that moment. The lambda reads
              // catalogue, which is still being constructed here, so it must not be called before
              // the constructor is done.
              sunk.push_back((pages ? "pages " : "none ") + std::to_string(count) +
                             (catalogue.Plugin().IsLoaded() ? " loaded" : " unloaded"));
          }) {}
    void Open() { catalogue.Open(KVToWide(workspace)); }
    // An unknown name gives the number of products, an index that Select treats as outside the
    // list.
    int IndexOf(const std::string& name) const {
        const auto& products = catalogue.Products();
        return static_cast<int>(std::find(products.begin(), products.end(), KVToWide(name)) - products.begin());
    }

    // Members are destroyed in reverse order, so the log and the manager outlive the catalogue,
    // whose sink writes to one and whose plug-in is given the other.
    std::vector<std::string> sunk;
    IdleManager manager;
    ProductCatalogue catalogue;
};

TEST_F(ProductCatalogueTest, ListsTheProductsAndSelectsWithinThem) {
    Product("beta");
    Product("Alpha");
    Open();
    EXPECT_EQ(catalogue.Products(), (std::vector<std::wstring>{L"Alpha", L"beta"}));
    EXPECT_EQ(catalogue.ProductListFolder(), KVToWide(workspace + "/ProductList"));
    EXPECT_EQ(std::string(catalogue.WorkspacePath()), workspace);
    EXPECT_EQ(catalogue.Selected(), -1);
    catalogue.Select(1);
    EXPECT_EQ(catalogue.SelectedName(), L"beta");
    // With two products, 2 is the first index past the end. It drops the selection of beta instead
    // of leaving it in place.
    for (int outside : {2, -5}) {
        catalogue.Select(outside);
        EXPECT_EQ(catalogue.Selected(), -1) << outside;
        EXPECT_EQ(catalogue.SelectedName(), L"");
    }
    EXPECT_TRUE(sunk.empty()) << "selecting loads nothing";
}

TEST_F(ProductCatalogueTest, LoadsAProductsPluginWithItsPagesAndLetsThePagesGoFirst) {
    Product("P", "Pages=2\n");
    Open();
    // The last argument asks for the plug-in's pages to be shown.
    ASSERT_TRUE(catalogue.LoadPlugin(IndexOf("P"), &manager, true));
    EXPECT_TRUE(catalogue.Plugin().IsLoaded());
    EXPECT_EQ(catalogue.ProductIniPath(), KVToWide(workspace + "/ProductList/P.ini"));
    EXPECT_EQ(catalogue.LibraryPath(), KVToWide(workspace + "/libTestPlugin.so"));
    EXPECT_EQ(CountCalls("P", "Create"), 1);
    catalogue.UnloadPlugin();
    EXPECT_FALSE(catalogue.Plugin().IsLoaded());
    EXPECT_EQ(sunk, (std::vector<std::string>{"pages 2 loaded", "none 0 loaded"}))
        << "the pages leave the sink while their plug-in still holds them";
    // Release closes the plug-in's log, so no call reaches it after that.
    EXPECT_EQ(Calls("P").back(), "Release");
}

TEST_F(ProductCatalogueTest, AFrontEndWithoutPagesTakesNoneAndUnloadsQuietly) {
    Product("P", "Pages=2\n");
    Open();
    ASSERT_TRUE(catalogue.LoadPlugin(0, &manager, false));
    // The product offers two pages, but with false as the last argument LoadPlugin does not even
    // ask for them.
    EXPECT_EQ(CountCalls("P", "GetPages"), 0);
    catalogue.UnloadPlugin();
    EXPECT_EQ(sunk, (std::vector<std::string>{"none 0 loaded"})) << "a load that shows no pages, and an unload with none";
}

TEST_F(ProductCatalogueTest, APluginThatDoesNotLoadLeavesNoneAndNoPages) {
    Product("Broken", "", "libNotAPlugin.so");
    Product("P");
    Open();
    ASSERT_TRUE(catalogue.LoadPlugin(IndexOf("P"), &manager, true));
    // The loaded plug-in is dropped before the new library is tried, so a failure leaves no
    // plug-in and does not fall back to P.
    EXPECT_FALSE(catalogue.LoadPlugin(IndexOf("Broken"), &manager, true));
    EXPECT_FALSE(catalogue.Plugin().IsLoaded());
    EXPECT_EQ(catalogue.LibraryPath(), KVToWide(workspace + "/libNotAPlugin.so")) << "what the failure names";
    EXPECT_EQ(sunk.back(), "none 0 unloaded");
    EXPECT_EQ(Calls("P").back(), "Release") << "the plug-in before it went first";
    EXPECT_FALSE(catalogue.LoadPlugin(-1, &manager, true)) << "no product, no library";
    // An index outside the list has an empty name, so only the suffix is left of the file name.
    EXPECT_EQ(catalogue.ProductIniPath(), KVToWide(workspace + "/ProductList/.ini"));
}

TEST_F(ProductCatalogueTest, AnAbsoluteLibraryIsTakenAsItStands) {
    Product("P", "", kTestPlugin);
    Open();
    ASSERT_TRUE(catalogue.LoadPlugin(0, &manager, false));
    // A bare library name is joined to the workspace folder, as the tests above expect; an
    // absolute path gets no such prefix.
    EXPECT_EQ(catalogue.LibraryPath(), KVToWide(kTestPlugin));
}

}  // namespace
