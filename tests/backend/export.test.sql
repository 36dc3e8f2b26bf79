-- export_businesses answers at most 50,000 rows, the first by id, in pages.
begin;
select no_plan();

insert into public.businesses (name, category_id, area_id, lat, lng)
select 'Κατάστημα ' || g, '20000000-0000-4000-8000-000000000001', '10000000-0000-4000-8000-000000000011',
       37.9 + g * 1e-6, 23.7
from generate_series(1, 50100) g;

select is(tests.as_user('seller_a', sql), result, description)
from (values
  ('select count(*) from public.export_businesses()', '50000', 'the whole export stops at 50,000 rows'),
  ('select count(*) from (select * from public.export_businesses() order by id offset 45000 limit 5000) p', '5000',
   'the tenth page is full'),
  ('select count(*) from (select * from public.export_businesses() order by id offset 50000 limit 5000) p', '0',
   'nothing after 50,000'),
  ('select count(*) from public.export_businesses(p_statuses => $${client}$$)', '1', 'filters apply'),
  ('select tags || $$ $$ || status from public.export_businesses(p_statuses => $${client}$$)', 'VIP a client',
   'rows carry the team''s tags and status')
) as cases (sql, result, description);

select * from finish();
rollback;
