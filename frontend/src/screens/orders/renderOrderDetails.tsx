// Order 7's details screen at its route, as the screen tests render it, once
// its items card is shown.
import { render, screen } from "@testing-library/react";
import { MemoryRouter, Route, Routes } from "react-router";
import OrderDetailsScreen from "./OrderDetailsScreen";

export async function renderOrderDetails() {
  const rendered = render(
    <MemoryRouter initialEntries={["/zamowienia/7"]}>
      <Routes>
        <Route path="zamowienia/:orderId" element={<OrderDetailsScreen />} />
      </Routes>
    </MemoryRouter>,
  );
  await screen.findByText("Pozycje zamówienia");
  return rendered;
}
