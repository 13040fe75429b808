# The order of the folders of src/, lowest first. A folder (with its gui/ subfolder) may include
# its own headers and those of the folders before it, never one after it; a core file never
# includes a gui/ header, and nothing in src/ includes testkit/. Checked by the test
# Layout.FoldersIncludeOnlyFoldersBelowThem (cmake/check_layers.cmake).
set(QUORIX_LAYERS
  infra          # folders, settings, logging, worker pool, progress, CSV text, recent files
  help           # context help, the manual folder and server
  numeric        # linear algebra, symmetric eigen
  scales         # display scales, simple histograms, colour scales
  fcs            # keyword store, reader, writer, a data set's display matrix
  fitting        # Thistogram, peak detection, band models, minimizers, populations of nuclei
  cluster        # histogram distances, hierarchical clustering, PCA
  chart          # the chart component, its tools and density series
  plate_layout   # well naming, vial lists, the N-well plate, the plate map, the plate-open dialog
  plate_events   # one loaded plate (Tdata): loading, settings files, compensation, simulation
  gates          # gate model, band gates and statistics, the registrar, gate pages
  ploidy         # ploidy levels, hybrid analysis, QC flags
  exports        # the export file policy and every table, workbook and FCS writer
  plate_analysis # TVare: the analysis of one plate, projects, and the plate window
  report         # the print engine and the reports
  browser        # browser settings, tab strip, the browser window and the program's windows
  proliferation  # the proliferation panel
)
