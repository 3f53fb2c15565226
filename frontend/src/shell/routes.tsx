// Hash routes with Polish segments; every screen is loaded on first use.
import { lazy, Suspense, type ReactNode } from "react";
import { Navigate, Route, Routes } from "react-router";

const IntegrationsScreen = lazy(() => import("../screens/integrations/IntegrationsScreen"));
const SettingsScreen = lazy(() => import("../screens/settings/SettingsScreen"));
const DashboardScreen = lazy(() => import("../screens/dashboard/DashboardScreen"));
const OrdersScreen = lazy(() => import("../screens/orders/OrdersScreen"));
const OrderDetailsScreen = lazy(() => import("../screens/orders/OrderDetailsScreen"));
const CourierScreen = lazy(() => import("../screens/courier/CourierScreen"));
const InvoicesArea = lazy(() => import("../screens/invoices/InvoicesArea"));
const InvoiceDetailsScreen = lazy(() => import("../screens/invoices/InvoiceDetailsScreen"));
const NewInvoiceRoute = lazy(() => import("../screens/invoices/NewInvoiceRoute"));
const CorrectionScreen = lazy(() => import("../screens/invoices/InvoiceEditors"));
const WarehouseScreen = lazy(() => import("../screens/warehouse/WarehouseScreen"));
const WarehouseEventScreen = lazy(() => import("../screens/warehouse/EventScreen"));
const OffersScreen = lazy(() => import("../screens/offers/OffersScreen"));
const MultiListingSetupPage = lazy(() => import("../screens/offers/multiListing/SetupPage"));
const MultiListingJobPage = lazy(() => import("../screens/offers/multiListing/JobPage"));
const MultiListingDraftsPage = lazy(() => import("../screens/offers/multiListing/DraftsPage"));
const OfferEditorScreen = lazy(() => import("../screens/offers/editor/OfferEditorScreen"));
const ReturnsScreen = lazy(() => import("../screens/returns/ReturnsScreen"));
const ReceiveScreen = lazy(() => import("../screens/returns/ReceiveScreen"));

function Lazy(props: { children: ReactNode }) {
  // While a screen loads, the content area stays empty.
  return <Suspense fallback={null}>{props.children}</Suspense>;
}

export function AppRoutes() {
  return (
    <Lazy>
      <Routes>
        <Route index element={<Navigate to="/zamowienia" replace />} />
        <Route path="dashboard" element={<DashboardScreen />} />
        <Route path="zamowienia" element={<OrdersScreen />}>
          <Route path=":orderId" element={<OrderDetailsScreen />} />
        </Route>
        <Route path="oferty" element={<OffersScreen />}>
          <Route path=":offerId/edycja" element={<OfferEditorScreen />} />
          <Route path="multi-listing/nowy" element={<MultiListingSetupPage />} />
          <Route path="multi-listing/:jobId" element={<MultiListingJobPage />}>
            <Route path=":templateId" element={<MultiListingDraftsPage />}>
              <Route path=":offerId/edycja" element={<OfferEditorScreen />} />
            </Route>
          </Route>
        </Route>
        <Route path="faktury" element={<InvoicesArea />}>
          <Route path="nowa" element={<NewInvoiceRoute />} />
          <Route path="korekta/:invoiceId" element={<CorrectionScreen />} />
          <Route path=":invoiceId" element={<InvoiceDetailsScreen />} />
        </Route>
        <Route path="zwroty" element={<ReturnsScreen />}>
          <Route path="przyjmij" element={<ReceiveScreen />} />
          <Route path="przyjmij/:returnId" element={<ReceiveScreen />} />
        </Route>
        <Route path="roruz-ivudivi" element={<CourierScreen />}>
          <Route path=":orderId" element={<OrderDetailsScreen />} />
        </Route>
        <Route path="magazyn" element={<WarehouseScreen />}>
          <Route path="zdarzenie/:eventId" element={<WarehouseEventScreen />} />
        </Route>
        <Route path="integracje" element={<IntegrationsScreen />} />
        <Route path="ustawienia" element={<SettingsScreen />} />
        <Route path="*" element={<Navigate to="/zamowienia" replace />} />
      </Routes>
    </Lazy>
  );
}
